// Parsing mksfx's options. Options may stand anywhere before "--"; "--name=value" and
// "--name value" are both taken. One table holds every option: the parser reads it and the
// usage text is printed from it, so the two cannot drift apart.
#include "builder/command_line.h"

#include <algorithm>
#include <cctype>
#include <functional>
#include <map>

#include "builder/entry_compressor.h"
#include "builder/config_file.h"
#include "builder/wide_text.h"
#include "io/path.h"
#include "platform/resource_layout.h"
#include "platform/utf.h"

namespace builder {

namespace {

// The stub takes at most this many UTF-16 units of a literal destination path.
constexpr size_t MAX_DESTINATION_PATH = io::Path::MAX_OUTPUT_PATH;
// Where the help texts of the usage start.
constexpr size_t HELP_COLUMN = 25;

// Turns mksfx's arguments into a CommandLine, or throws UsageError with a message for the user.
// parseCommandLine finds each option in the table and calls its apply function, which checks the
// value through the parse helpers and stores it in line.options. Rules that join several options
// are checked only after the last argument, so the order of the options does not matter to them.
std::string lowerCase(std::string text) {
    // std::tolower is undefined for negative values, which the bytes of non-ASCII text are where
    // char is signed; hence the cast.
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// Windows refuses these in any path; a colon is allowed only after a drive letter. %VAR%
// references are not checked: the stub expands them when it runs.
void checkDestinationPath(const std::string& path) {
    for (size_t i = 0; i < path.size(); ++i) {
        const auto c = static_cast<unsigned char>(path[i]);
        // In "C:\a:b" the colon at index 1 follows a letter and passes, the one at index 4 does
        // not. "1:\a" fails as well, because a digit is no drive letter.
        const bool driveColon =
            c == ':' && i == 1 && std::isalpha(static_cast<unsigned char>(path[0]));
        // As an unsigned value, a byte of a multi-byte UTF-8 character is 0x80 or more and is not
        // mistaken for a control character.
        if (c < 0x20 || std::string("<>\"|?*").find(static_cast<char>(c)) != std::string::npos ||
            (c == ':' && !driveColon)) {
            // A control character is named by its number, since printing it would garble the
            // message: a tab is shown as 9.
            std::string shown = c < 0x20 ? "the control character " + std::to_string(c)
                                         : "\"" + std::string(1, static_cast<char>(c)) + "\"";
            throw UsageError(
                "--destination path contains " + shown +
                ", which Windows does not allow in a path (a colon only after the drive letter)");
        }
    }
}

// The four names win over a path and match in any case, so "TEMP" means the temporary folder. A
// folder that is really called temp can be given as ".\temp", which is not in the map and is taken
// as a path.
Destination parseDestination(const std::string& value) {
    static const std::map<std::string, DestinationType> named = {
        {"current", DestinationType::Current},
        {"windows", DestinationType::Windows},
        {"system", DestinationType::System},
        {"temp", DestinationType::Temp}};
    auto found = named.find(lowerCase(value));
    if (found != named.end()) return {found->second, ""};
    if (value.empty())
        throw UsageError("--destination needs current, windows, system, temp or a path");
    // The limit counts UTF-16 units, not the UTF-8 bytes of value, so a path with accented letters
    // may have more bytes than the limit. A path of exactly the maximum length passes.
    if (utf::utf16Length(value) > MAX_DESTINATION_PATH)
        throw UsageError("--destination path is longer than " +
                         std::to_string(MAX_DESTINATION_PATH) + " characters");
    checkDestinationPath(value);
    return {DestinationType::Path, value};
}

bool isAbsoluteProgram(const std::string& program) {
    // One leading separator is enough, which covers "\tool.exe" as well as network paths that
    // start with two.
    if (!program.empty() && (program[0] == '\\' || program[0] == '/')) return true;
    // "C:tool.exe" counts as absolute too: without a separator it is relative to the current
    // folder of drive C, not to the destination.
    return program.size() >= 2 && std::isalpha(static_cast<unsigned char>(program[0])) &&
           program[1] == ':';
}

// The program part of a RUN text: a quoted first part, else the text before the first blank
// (the stub may take a longer part that names a file of the archive; its start is the same).
std::string programOf(const std::string& run) {
    // For "my tool.exe" in quotes followed by /q, the closing quote is at index 12 and the 11
    // characters between the quotes are the program. Without a closing quote, everything after the
    // first one is taken.
    if (run[0] == '"') {
        const size_t closing = run.find('"', 1);
        return run.substr(1, closing == std::string::npos ? std::string::npos : closing - 1);
    }
    // "setup.exe /S" gives "setup.exe". Without a blank the search answers npos, and substr then
    // returns the whole text.
    return run.substr(0, run.find_first_of(" \t"));
}

// What the stub will start: a program of the archive, relative to the destination, or with
// --run-system a program name of the system folder.
void checkRun(const BuildOptions& options) {
    // Without a command there is no program to check, but --run-system on its own would have
    // nothing to apply to.
    if (!options.run) {
        if (options.runSystem)
            throw UsageError("--run-system needs --run with the system program's name");
        return;
    }
    const std::string program = programOf(*options.run);
    // A leading space or tab and an empty pair of quotes both give an empty program. The isspace
    // test adds the other white space, such as a line feed, at which programOf does not stop.
    if (program.empty() || std::isspace(static_cast<unsigned char>((*options.run)[0])))
        throw UsageError("--run must start with the program's name");
    if (options.runSystem) {
        // "." and ".." contain no separator, so they pass the character search and have to be
        // refused by name.
        if (program.find_first_of("\\/:") != std::string::npos || program == "." || program == "..")
            throw UsageError(
                "--run-system takes a program name of the system folder (like msiexec), not a "
                "path");
        return;
    }
    if (isAbsoluteProgram(program))
        throw UsageError(
            "--run takes a program relative to the destination folder, not an absolute path "
            "(use --run-system for a program of the system folder)");
}

unsigned char parseOverwrite(const std::string& value) {
    using resources::OverwriteMode;
    const std::pair<const char*, OverwriteMode> modes[] = {{"never", OverwriteMode::Never},
                                                           {"always", OverwriteMode::Always},
                                                           {"older", OverwriteMode::Older},
                                                           {"ask", OverwriteMode::Ask}};
    for (const auto& [name, mode] : modes)
        if (value == name) return static_cast<unsigned char>(mode);
    throw UsageError("--overwrite takes never, always, older or ask");
}

// The range a method's levels take, as the messages say it.
std::string levelRange(const MethodChoice& choice) {
    return std::to_string(choice.lowestLevel) + " to " + std::to_string(choice.highestLevel);
}

int parseLevel(const MethodChoice& choice, const std::string& value) {
    const bool digits =
        !value.empty() && value.size() <= 2 &&
        std::all_of(value.begin(), value.end(), [](char c) { return c >= '0' && c <= '9'; });
    const int level = digits ? std::stoi(value) : -1;
    if (level < choice.lowestLevel || level > choice.highestLevel) {
        std::string allowed;
        std::size_t count = 0;
        const MethodChoice* choices = methodChoices(count);
        for (std::size_t i = 0; i < count; ++i)
            if (choices[i].compression != Compression::Store && choices[i].available)
                allowed += std::string(allowed.empty() ? "" : ", ") + choices[i].name + " " +
                           levelRange(choices[i]);
        throw UsageError("--level " + value + ": " + choice.name + " takes " + levelRange(choice) +
                         " (levels: " + allowed + ")");
    }
    return level;
}

Compression parseMethod(const std::string& value) {
    std::size_t count = 0;
    const MethodChoice* choices = methodChoices(count);
    std::string names;
    for (std::size_t i = 0; i < count; ++i) {
        if (value == choices[i].name) {
            if (!choices[i].available)
                throw UsageError(std::string("--method ") + value +
                                 ": this mksfx.exe cannot write " + value +
                                 " (it is built without that library); build the archive with "
                                 "mksfx on Linux, or choose store, deflate or lzma");
            return choices[i].compression;
        }
        names += std::string(i == 0 ? "" : i + 1 == count ? " or " : ", ") + choices[i].name;
    }
    throw UsageError("--method takes " + names);
}

// One to four decimal numbers of at most 65535, separated by dots; missing ones are 0.
VersionNumber parseVersion(const std::string& option, const std::string& value) {
    // Prepared once, because every kind of mistake below ends in the same message.
    const UsageError wrong(option +
                           " takes a version like 1.2.3.4 (up to four numbers of 0 to 65535)");
    // The text is kept as given beside the numbers. The parts start at zero, so "1.2" leaves the
    // ones after the second at 0.
    VersionNumber version{value, {}};
    size_t part = 0;
    size_t start = 0;
    for (;;) {
        const size_t dot = value.find('.', start);
        const std::string number =
            value.substr(start, dot == std::string::npos ? std::string::npos : dot - start);
        // The order of these tests matters. The first keeps a surplus number from being written
        // past the end of parts, and the length limit keeps std::stoul from throwing on a huge
        // value. The digit test refuses signs and blanks that std::stoul would accept. "1..2" and
        // "1." fail on an empty number, 65536 on the last test.
        if (part == version.parts.size() || number.empty() || number.size() > 5 ||
            !std::all_of(number.begin(), number.end(),
                         [](char c) { return c >= '0' && c <= '9'; }) ||
            std::stoul(number) > 0xFFFF)
            throw wrong;
        version.parts[part++] = static_cast<std::uint16_t>(std::stoul(number));
        if (dot == std::string::npos) break;
        start = dot + 1;
    }
    return version;
}

// A text that goes into the stub's resources: present, and UTF-8 so it can be stored as UTF-16.
std::string resourceText(const std::string& option, const std::string& value) {
    // An empty text gets here through "--title=", where a value is given but holds nothing.
    if (value.empty()) throw UsageError(option + " needs a text");
    if (!isUtf8(value)) throw UsageError(option + " is not UTF-8 text");
    return value;
}

// One row of the table: what the parser needs to recognise and carry out an option, and what the
// usage text prints for it.
struct Option {
    const char* name;
    const char* argument;  // null for a flag
    const char* help;      // lines after the first are indented to the help column
    // Receives the option's value, or an empty string for a flag, and may throw UsageError. It
    // runs as soon as the option is met, so it cannot rely on options that come later.
    std::function<void(CommandLine&, const std::string&)> apply;
    // Last and with a default, so that only rows with a short form need to mention it.
    const char* alias = nullptr;  // a short form, listed with the option
};

const std::vector<Option>& optionTable() {
    static const std::vector<Option> table = {
        {"--run", "\"COMMAND\"",
         "start COMMAND after extraction; its program is relative to\nthe destination folder, "
         "arguments are allowed",
         [](CommandLine& line, const std::string& v) {
             if (v.empty()) throw UsageError("--run needs a command (use --no-run to remove one)");
             line.options.run = v;
         }},
        {"--no-run", nullptr, "remove the stub's command",
         [](CommandLine& line, const std::string&) { line.options.removeRun = true; }},
        {"--destination", "WHERE",
         "folder to propose: current, windows, system, temp or a path\n(which may hold %VAR% "
         "references)",
         [](CommandLine& line, const std::string& v) {
             line.options.destination = parseDestination(v);
         }},
        {"--run-system", nullptr,
         "the --run program is a tool of Windows' system folder (msiexec,\ncmd), started there by "
         "its full path",
         [](CommandLine& line, const std::string&) { line.options.runSystem = true; }},
        {"--wait", nullptr,
         "wait for the --run program and exit with its exit code (needs\na command: --run, or "
         "the stub's own)",
         [](CommandLine& line, const std::string&) { line.options.wait = true; }},
        {"--temp-folder", nullptr,
         "extract into a new private folder under the temporary folder,\nrun the program there, "
         "wait, then delete what was extracted\n(implies --wait; no destination prompt)",
         [](CommandLine& line, const std::string&) {
             line.options.temporaryFolder = true;
             line.options.wait = true;
         }},
        {"--wait-first", nullptr,
         "as --wait, but the wait ends with the --run program itself, not\nwith the programs "
         "it started (which --wait waits for too)",
         [](CommandLine& line, const std::string&) {
             line.options.waitFirst = true;
             line.options.wait = true;
         }},
        {"--overwrite", "MODE",
         "a file that exists where the archive puts one: never (a numbered\nvariant beside it, "
         "the default), always (replaced), older (replaced\nwhen older than the entry) or ask",
         [](CommandLine& line, const std::string& v) {
             line.options.overwrite = parseOverwrite(v);
         }},
        {"--switches", nullptr,
         "let the archive take the switches -q, -s, -y, -d FOLDER, -l, -t,\n-x, /? and -- "
         "ARGUMENTS (for the --run program) when started",
         [](CommandLine& line, const std::string&) { line.options.switches = true; }},
        {"--threads", "N",
         "extract with N threads writing files (1 to 64; 1 as the\nclassic stub; default: "
         "2, or 1 on one processor)",
         [](CommandLine& line, const std::string& v) {
             const bool digits = !v.empty() && v.size() <= 2 &&
                                 v.find_first_not_of("0123456789") == std::string::npos;
             const unsigned count = digits ? static_cast<unsigned>(std::stoul(v)) : 0;
             if (count < 1 || count > MOST_THREADS)
                 throw UsageError("--threads takes a number from 1 to 64: " + v);
             line.options.threads = count;
         }},
        {"--no-confirm", nullptr, "do not ask whether to extract",
         [](CommandLine& line, const std::string&) { line.options.noConfirm = true; }},
        {"--no-destination-prompt", nullptr,
         "do not ask for the folder: extract to the proposed one",
         [](CommandLine& line, const std::string&) { line.options.noDestinationPrompt = true; }},
        {"--no-progress", nullptr, "show no progress window",
         [](CommandLine& line, const std::string&) { line.options.noProgress = true; }},
        {"--title", "TEXT", "the caption of the windows and message boxes",
         [](CommandLine& line, const std::string& v) {
             line.options.title = resourceText("--title", v);
         }},
        {"--prompt", "TEXT", "the question asked before extracting",
         [](CommandLine& line, const std::string& v) {
             line.options.prompt = resourceText("--prompt", v);
         }},
        {"--license", "FILE.txt",
         "a licence (UTF-8 text) the user must agree to before anything\nis extracted (quiet "
         "and silent runs accept it)",
         [](CommandLine& line, const std::string& v) {
             if (v.empty()) throw UsageError("--license needs a file");
             line.options.licenseFile = v;
         }},
        {"--finish-message", "TEXT",
         "shown after a successful extraction that starts no program\n(not in quiet or silent "
         "runs)",
         [](CommandLine& line, const std::string& v) {
             line.options.finishMessage = resourceText("--finish-message", v);
         }},
        {"--icon", "FILE.ico", "the executable's icon",
         [](CommandLine& line, const std::string& v) { line.options.icon = v; }},
        {"--admin", nullptr, "ask Windows for administrator rights when started",
         [](CommandLine& line, const std::string&) { line.options.admin = true; }},
        {"--product-name", "TEXT",
         "product name in the version information\n(shown in the file's properties)",
         [](CommandLine& line, const std::string& v) {
             line.options.version.productName = resourceText("--product-name", v);
         }},
        {"--product-version", "1.2.3.4", "product version, up to four numbers",
         [](CommandLine& line, const std::string& v) {
             line.options.version.productVersion = parseVersion("--product-version", v);
         }},
        {"--file-version", "1.2.3.4", "file version, up to four numbers",
         [](CommandLine& line, const std::string& v) {
             line.options.version.fileVersion = parseVersion("--file-version", v);
         }},
        {"--company", "TEXT", "company name in the version information",
         [](CommandLine& line, const std::string& v) {
             line.options.version.company = resourceText("--company", v);
         }},
        {"--description", "TEXT", "file description in the version information",
         [](CommandLine& line, const std::string& v) {
             line.options.version.description = resourceText("--description", v);
         }},
        {"--copyright", "TEXT", "copyright notice in the version information",
         [](CommandLine& line, const std::string& v) {
             line.options.version.copyright = resourceText("--copyright", v);
         }},
        {"--method", "store|deflate|lzma|bzip2|xz|zstd",
         "compression for a folder (default deflate); an entry the\nmethod does not shrink is "
         "stored"
#ifdef _WIN32
         "; bzip2, xz and zstd only with\nmksfx on Linux"
#endif
         ,
         [](CommandLine& line, const std::string& v) {
             line.options.compression = parseMethod(v);
         }},
        {"--level", "N",
         "the method's level, from fast to small: deflate 1-9 (default\n6), lzma 1-9 (5), bzip2 "
         "1-9 (9), xz 0-9 (6), zstd 1-19 (3)",
         [](CommandLine& line, const std::string& v) { line.level = v; }},
        {"--stub", "FILE",
         "the stub to use (default: zipsfx.exe beside mksfx, else\n../share/zipsfx/zipsfx.exe from "
         "mksfx's folder)",
         [](CommandLine& line, const std::string& v) { line.options.stub = v; }},
        {"--password-file", "FILE",
         "the password, the first line of FILE: a folder's files are\nencrypted with AES-256 "
         "(their names stay readable), and a\nZIP file's encrypted entries are checked with it",
         [](CommandLine& line, const std::string& v) { line.options.passwordFile = v; }},
        {"--password", "TEXT",
         "as --password-file, the password given here (other users\nmay see it in the process "
         "list)",
         [](CommandLine& line, const std::string& v) { line.options.password = v; }},
        {"--config", "FILE",
         "take options from FILE's \"key = value\" lines (the keys: the\nlong options without "
         "their dashes, and output and input); the\ncommand line's options override them",
         // Read by parseCommandLine before any other option is applied.
         [](CommandLine&, const std::string&) {}},
        {"--print-config", nullptr, "print the options in effect in --config's form; build nothing",
         [](CommandLine& line, const std::string&) { line.request = Request::PrintConfig; }},
        {"--help", nullptr, "print this text",
         [](CommandLine& line, const std::string&) { line.request = Request::Help; }, "-h"},
        {"--version", nullptr, "print mksfx's version",
         [](CommandLine& line, const std::string&) { line.request = Request::Version; }},
    };
    return table;
}

// Takes the name without any "=value" part and compares it whole, so an abbreviation such as
// "--dest" is not found. Answers null for an unknown name.
const Option* findOption(const std::string& name) {
    for (const Option& option : optionTable())
        if (name == option.name || (option.alias != nullptr && name == option.alias))
            return &option;
    return nullptr;
}

// One option as given: on the command line (no place) or on a line of a config file.
struct Setting {
    const Option* option;
    std::string value;
    bool on = true;     // false: a flag that a config file sets to false
    std::string place;  // "FILE line N"
};

// Options that ask mksfx for something other than a build's settings: no keys of a config file.
bool isAction(const Option& option) {
    for (const char* name : {"--config", "--print-config", "--help", "--version"})
        if (std::string(option.name) == name) return true;
    return false;
}

// An option whose argument is a FILE (FILE, FILE.ico, ...) names a file of the building machine.
bool takesPath(const Option& option) {
    return option.argument != nullptr && std::string(option.argument).rfind("FILE", 0) == 0;
}

// A path written in a config file, relative to that file's folder.
std::string besideConfig(const std::string& configFile, const std::string& path) {
    if (path.empty() || isAbsoluteProgram(path)) return path;
    const size_t separator = configFile.find_last_of("/\\");
    return separator == std::string::npos ? path : configFile.substr(0, separator + 1) + path;
}

std::optional<bool> flagValue(const std::string& value) {
    const std::string lower = lowerCase(value);
    if (lower == "true" || lower == "yes" || lower == "1") return true;
    if (lower == "false" || lower == "no" || lower == "0") return false;
    return std::nullopt;
}

struct Operands {
    std::optional<std::string> output;
    std::optional<std::string> input;
};

// A config file's lines as the long options they stand for, in the file's order; its output
// and input go to `operands`.
std::vector<Setting> configSettings(const std::string& file, Operands& operands) {
    std::vector<Setting> settings;
    std::map<std::string, unsigned> lines;
    for (const ConfigEntry& entry : readConfigFile(file)) {
        const std::string place = configPlace(file, entry.line);
        const auto [first, fresh] = lines.emplace(entry.key, entry.line);
        if (!fresh)
            throw ConfigError(place + ": " + entry.key + " is set again (first on line " +
                              std::to_string(first->second) + "); keep one of the two");
        if (entry.key == "output" || entry.key == "input") {
            if (entry.value.empty()) throw ConfigError(place + ": " + entry.key + " needs a path");
            (entry.key == "output" ? operands.output : operands.input) =
                besideConfig(file, entry.value);
            continue;
        }
        const Option* option = findOption("--" + entry.key);
        if (option == nullptr)
            throw ConfigError(place + ": unknown key \"" + entry.key +
                              "\": the keys are mksfx's long options without their dashes "
                              "(mksfx --help lists them), and output and input");
        if (isAction(*option))
            throw ConfigError(place + ": " + entry.key + " is no setting of the build: give --" +
                              entry.key + " on the command line");
        Setting setting{option, entry.value, true, place};
        if (option->argument == nullptr) {
            const std::optional<bool> on = flagValue(entry.value);
            if (!on)
                throw ConfigError(place + ": " + entry.key +
                                  " is a flag: its value is true or false (or yes/no, 1/0), "
                                  "not \"" +
                                  entry.value + "\"");
            setting.on = *on;
            setting.value.clear();
        } else if (takesPath(*option)) {
            setting.value = besideConfig(file, entry.value);
        }
        settings.push_back(setting);
    }
    return settings;
}

// The settings in effect as config file text, in the order of the option table.
std::string configurationText(const std::vector<Setting>& settings, const Operands& operands) {
    std::string text =
        "# mksfx --config reads this back; relative paths are relative to the folder mksfx\n"
        "# ran in, so keep the file there. Options not listed are not given.\n";
    if (operands.output) text += configLine("output", *operands.output);
    if (operands.input) text += configLine("input", *operands.input);
    for (const Option& option : optionTable())
        for (const Setting& setting : settings)
            if (setting.option == &option && setting.on && !isAction(option))
                text += configLine(option.name + 2, option.argument ? setting.value : "true");
    return text;
}

}  // namespace

CommandLine parseCommandLine(const std::vector<std::string>& arguments) {
    CommandLine line;
    std::vector<Setting> given;
    std::vector<std::string> positional;
    bool optionsEnded = false;
    for (size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        if (optionsEnded || argument.size() < 2 || argument[0] != '-') {
            positional.push_back(argument);
            continue;
        }
        if (argument == "--") {
            optionsEnded = true;
            continue;
        }
        std::string name = argument;
        std::optional<std::string> value;
        size_t equals = argument.find('=');
        if (argument.rfind("--", 0) == 0 && equals != std::string::npos) {
            name = argument.substr(0, equals);
            value = argument.substr(equals + 1);
        }
        const Option* option = findOption(name);
        if (option == nullptr || (option->argument == nullptr && value))
            throw UsageError("unknown option " + argument + " (see --help)");
        if (option->argument != nullptr && !value) {
            if (i + 1 == arguments.size()) throw UsageError(name + " needs a value");
            value = arguments[++i];
        }
        given.push_back({option, value.value_or(""), true, ""});
    }
    // The config file's settings first; an option of the command line replaces the file's.
    const Option* configOption = findOption("--config");
    std::optional<std::string> configFile;
    for (const Setting& setting : given)
        if (setting.option == configOption) {
            if (configFile) throw UsageError("--config given twice: one config file per build");
            configFile = setting.value;
        }
    Operands operands;
    std::vector<Setting> settings;
    if (configFile) settings = configSettings(*configFile, operands);
    for (const Setting& setting : given) {
        if (setting.option == configOption) continue;
        settings.erase(std::remove_if(settings.begin(), settings.end(),
                                      [&](const Setting& earlier) {
                                          return earlier.option == setting.option;
                                      }),
                       settings.end());
        settings.push_back(setting);
    }
    for (const Setting& setting : settings) {
        if (!setting.on) continue;
        try {
            setting.option->apply(line, setting.value);
        } catch (const UsageError& error) {
            if (setting.place.empty()) throw;
            throw ConfigError(setting.place + ": " + (setting.option->name + 2) + ": " +
                              error.what());
        }
    }
    const BuildOptions& options = line.options;
    if (options.run && options.removeRun) throw UsageError("--run and --no-run exclude each other");
    if (options.prompt && options.noConfirm)
        throw UsageError("--prompt and --no-confirm exclude each other");
    if (options.wait && options.removeRun && !options.temporaryFolder)
        throw UsageError("--wait and --no-run exclude each other: there is no command to wait for");
    if (options.temporaryFolder && options.destination)
        throw UsageError("--temp-folder and --destination exclude each other");
    if (options.password && options.passwordFile)
        throw UsageError("--password and --password-file exclude each other");
    if (options.password && options.password->empty())
        throw UsageError("--password needs a password");
    checkRun(options);
    // Store takes the levels Deflate does, as it always has, and uses none.
    const MethodChoice& levels = methodChoice(
        options.compression == Compression::Store ? Compression::Deflate : options.compression);
    try {
        line.options.level = line.level ? parseLevel(levels, *line.level) : levels.defaultLevel;
    } catch (const UsageError& error) {
        // Checked once the method is known: a config file's level is still named by its line.
        const Option* levelOption = findOption("--level");
        const auto stated = std::find_if(settings.begin(), settings.end(),
                                         [&](const Setting& s) { return s.option == levelOption; });
        if (stated == settings.end() || stated->place.empty()) throw;
        throw ConfigError(stated->place + ": level: " + error.what());
    }
    if (line.request == Request::Help || line.request == Request::Version) return line;
    if (positional.size() == 2) {
        operands.output = positional[0];
        operands.input = positional[1];
    } else if (!positional.empty() || (!configFile && line.request == Request::Build)) {
        throw UsageError("expected OUTPUT.exe and INPUT (see --help)");
    }
    if (line.request == Request::Build && (!operands.output || !operands.input))
        throw UsageError(
            "expected OUTPUT.exe and INPUT on the command line, or output and "
            "input in " +
            *configFile);
    if (line.request == Request::PrintConfig)
        line.configuration = configurationText(settings, operands);
    line.options.output = operands.output.value_or("");
    line.options.input = operands.input.value_or("");
    return line;
}

std::string usageText() {
    std::string text =
        "Usage: mksfx [options] OUTPUT.exe INPUT\n"
        "       mksfx --config FILE [options] [OUTPUT.exe INPUT]\n"
        "Makes a self-extracting archive for Windows from INPUT, a .zip file or a folder\n"
        "(archived with its subfolders).\n"
        "\n"
        "Options:\n";
    for (const Option& option : optionTable()) {
        std::string head = std::string("  ") + option.name;
        if (option.argument != nullptr) head += std::string(" ") + option.argument;
        if (option.alias != nullptr) head += std::string(", ") + option.alias;
        head += head.size() + 1 > HELP_COLUMN ? "\n" + std::string(HELP_COLUMN, ' ')
                                              : std::string(HELP_COLUMN - head.size(), ' ');
        std::string help = option.help;
        for (size_t at = help.find('\n'); at != std::string::npos; at = help.find('\n', at + 1))
            help.insert(at + 1, std::string(HELP_COLUMN, ' '));
        text += head + help + "\n";
    }
    text +=
        "\nOptions not given leave the stub as it is, so a built archive's stub can be reused.\n"
        "In a folder INPUT, a link to a file is archived as the file it points to; a link to a\n"
        "folder, or one that points nowhere, stops the build (nothing is written).\n"
        "\n"
        "A --config FILE holds UTF-8 lines \"key = value\" (# or ; starts a comment line):\n"
        "title = My App, run = setup.exe /S, wait = true (a flag: true or false), output =\n"
        "dist/setup.exe, input = payload. Options on the command line replace the file's; a\n"
        "relative path in FILE is relative to FILE's folder.\n";
    return text;
}

std::string versionText() {
    // ZIPSFX_VERSION must be a macro for a string literal, because the compiler joins it with the
    // literals on either side.
    return "mksfx " ZIPSFX_VERSION
           " (zipsfx)\n"
           "Copyright (c) the zipsfx authors. MIT License: free software, without warranty.\n";
}

}  // namespace builder
