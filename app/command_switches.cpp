// Splitting, quoting and reading the stub's switches (see command_switches.h).
#include "app/command_switches.h"

#include "app/start_up.h"

namespace app {

namespace {

bool isSeparator(char c) {
    return c == ' ' || c == '\t';
}

}  // namespace

std::vector<std::string> splitCommandLine(const std::string& tail) {
    std::vector<std::string> words;
    std::size_t at = 0;
    for (;;) {
        while (at < tail.size() && isSeparator(tail[at])) ++at;
        if (at == tail.size()) return words;
        std::string word;
        bool quoted = false;
        while (at < tail.size() && (quoted || !isSeparator(tail[at]))) {
            std::size_t backslashes = 0;
            while (at < tail.size() && tail[at] == '\\') {
                ++backslashes;
                ++at;
            }
            if (at < tail.size() && tail[at] == '"') {
                word.append(backslashes / 2, '\\');
                if (backslashes % 2 == 1) {
                    word += '"';
                } else if (quoted && at + 1 < tail.size() && tail[at + 1] == '"') {
                    // A doubled quote inside quotes is one literal quote; the quotes stay open.
                    word += '"';
                    ++at;
                } else {
                    quoted = !quoted;
                }
                ++at;
            } else {
                word.append(backslashes, '\\');
                if (backslashes == 0) word += tail[at++];
            }
        }
        words.push_back(word);
    }
}

std::string quoteArgument(const std::string& argument) {
    if (!argument.empty() && argument.find_first_of(" \t\"") == std::string::npos) return argument;
    std::string quoted = "\"";
    std::size_t backslashes = 0;
    for (char c : argument) {
        if (c == '\\') {
            ++backslashes;
            continue;
        }
        // Backslashes before a quote are doubled, and the quote gets one of its own.
        quoted.append(c == '"' ? backslashes * 2 + 1 : backslashes, '\\');
        backslashes = 0;
        quoted += c;
    }
    // Before the closing quote they are doubled too, or they would escape it.
    quoted.append(backslashes * 2, '\\');
    return quoted + "\"";
}

namespace {

// Where "/D=" opens a word of `tail` outside quotes, before any "--" word; npos when nowhere.
std::size_t nsisDestination(const std::string& tail) {
    bool quoted = false;
    bool wordStart = true;
    for (std::size_t at = 0; at < tail.size(); ++at) {
        const char c = tail[at];
        if (!quoted && wordStart) {
            if (tail.compare(at, 3, "/D=") == 0) return at;
            if (tail.compare(at, 2, "--") == 0 &&
                (at + 2 == tail.size() || isSeparator(tail[at + 2])))
                return std::string::npos;
        }
        if (c == '"') quoted = !quoted;
        wordStart = !quoted && isSeparator(c);
    }
    return std::string::npos;
}

// The value of a switch that takes one: what follows its letters in the word ("-dC:\x"), or
// else the next word ("-d C:\x"), which is then used up. Nothing when there is none.
std::optional<std::string> valueOf(const std::vector<std::string>& words, std::size_t& i) {
    const std::string& word = words[i];
    if (word.size() > 2) return word.substr(2);
    if (i + 1 == words.size()) return std::nullopt;
    const std::string& next = words[++i];
    if (next.empty()) return std::nullopt;
    return next;
}

bool isSilentSwitch(const std::string& word) {
    return word == "-s" || word == "/s" || word == "/S";
}

}  // namespace

Switches readSwitches(const char* tail, bool switchesOn) {
    Switches classic;
    classic.quiet = isQuietCommandLine(tail);
    if (!switchesOn || tail == nullptr) return classic;
    std::string line = tail;
    Switches read;
    // NSIS's form: the rest of the line, blanks and all, is the folder.
    const std::size_t nsis = nsisDestination(line);
    if (nsis != std::string::npos) {
        std::string folder = line.substr(nsis + 3);
        while (!folder.empty() && isSeparator(folder.back())) folder.pop_back();
        if (folder.empty()) {
            read.mistake = NSIS_SWITCH_NEEDS_FOLDER;
        } else {
            read.destination = folder;
        }
        line.erase(nsis);
    }
    const std::vector<std::string> words = splitCommandLine(line);
    const auto needs = [&read](const char* mistake) {
        if (read.mistake.empty()) read.mistake = mistake;
    };
    for (std::size_t i = 0; i < words.size(); ++i) {
        const std::string& word = words[i];
        const std::string letter = word.size() >= 2 && word[0] == '-' ? word.substr(0, 2) : "";
        if (word == "-q") {
            read.quiet = true;
        } else if (isSilentSwitch(word)) {
            read.silent = true;
            read.quiet = true;
        } else if (word == "-y") {
            read.yes = true;
            read.quiet = true;
        } else if (word == "-l") {
            read.list = true;
        } else if (word == "-t") {
            read.test = true;
        } else if (word == "-x") {
            read.noRun = true;
        } else if (word == "/?" || word == "-?") {
            read.help = true;
        } else if (word == "--") {
            read.arguments.assign(words.begin() + static_cast<std::ptrdiff_t>(i) + 1, words.end());
            break;
        } else if (letter == "-d" || letter == "-o") {
            const std::optional<std::string> folder = valueOf(words, i);
            if (folder) {
                read.destination = folder;
            } else {
                needs(letter == "-d" ? DESTINATION_SWITCH_NEEDS_FOLDER
                                     : OUTPUT_SWITCH_NEEDS_FOLDER);
            }
        } else if (letter == "-p") {
            read.password = valueOf(words, i);
            if (!read.password) needs(PASSWORD_SWITCH_NEEDS_TEXT);
        } else {
            // Never the windows for a word the archive does not know: an unattended run
            // would wait for a click.
            if (read.mistake.empty()) {
                read.mistake = UNKNOWN_SWITCH + quoteArgument(word);
                read.usage = true;
            }
        }
    }
    return read;
}

}  // namespace app
