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

Switches readSwitches(const char* tail, bool switchesOn) {
    Switches classic;
    classic.quiet = isQuietCommandLine(tail);
    if (!switchesOn || tail == nullptr) return classic;
    const std::vector<std::string> words = splitCommandLine(tail);
    Switches read;
    for (std::size_t i = 0; i < words.size(); ++i) {
        const std::string& word = words[i];
        if (word == "-q") {
            read.quiet = true;
        } else if (word == "-s" || word == "/S") {
            read.silent = true;
            read.quiet = true;
        } else if (word == "/?" || word == "-?") {
            read.help = true;
        } else if (word == "-d") {
            if (i + 1 == words.size() || words[i + 1].empty()) {
                read.mistake = DESTINATION_SWITCH_NEEDS_FOLDER;
                ++i;
                continue;
            }
            read.destination = words[++i];
        } else if (word == "-p") {
            if (i + 1 == words.size() || words[i + 1].empty()) {
                read.mistake = PASSWORD_SWITCH_NEEDS_PASSWORD;
                ++i;
                continue;
            }
            read.password = words[++i];
        } else if (word == "--") {
            read.arguments.assign(words.begin() + static_cast<std::ptrdiff_t>(i) + 1, words.end());
            break;
        } else {
            // Not one of the switches: the command line means what it means to a classic stub.
            return classic;
        }
    }
    return read;
}

}  // namespace app
