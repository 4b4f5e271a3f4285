// Parsing mksfx's options. Options may stand anywhere before "--"; "--name=value" and
// "--name value" are both taken.
#include "builder/command_line.h"

#include <functional>
#include <map>

namespace builder {

namespace {

Destination parseDestination(const std::string& value) {
    static const std::map<std::string, DestinationType> named = {
        {"current", DestinationType::Current}, {"windows", DestinationType::Windows},
        {"system", DestinationType::System},   {"temp", DestinationType::Temp}};
    auto found = named.find(value);
    if (found != named.end()) return {found->second, ""};
    if (value.empty()) throw UsageError("--destination needs current, windows, system, temp or a path");
    // The stub copies at most 259 bytes of the path.
    if (value.size() > 259) throw UsageError("--destination path is longer than 259 bytes");
    return {DestinationType::Path, value};
}

int parseLevel(const std::string& value) {
    if (value.size() != 1 || value[0] < '1' || value[0] > '9') throw UsageError("--level takes 1 to 9");
    return value[0] - '0';
}

Compression parseMethod(const std::string& value) {
    if (value == "store") return Compression::Store;
    if (value == "deflate") return Compression::Deflate;
    throw UsageError("--method takes store or deflate");
}

}  // namespace

CommandLine parseCommandLine(const std::vector<std::string>& arguments) {
    CommandLine line;
    BuildOptions& options = line.options;
    using Setter = std::function<void(const std::string&)>;
    const std::map<std::string, Setter> valued = {
        {"--run", [&](const std::string& v) {
             if (v.empty()) throw UsageError("--run needs a command (use --no-run to remove one)");
             options.run = v;
         }},
        {"--destination", [&](const std::string& v) { options.destination = parseDestination(v); }},
        {"--icon", [&](const std::string& v) { options.icon = v; }},
        {"--method", [&](const std::string& v) { options.compression = parseMethod(v); }},
        {"--level", [&](const std::string& v) { options.level = parseLevel(v); }},
        {"--stub", [&](const std::string& v) { options.stub = v; }},
    };
    const std::map<std::string, std::function<void()>> flags = {
        {"--no-run", [&] { options.removeRun = true; }},
        {"--no-confirm", [&] { options.noConfirm = true; }},
        {"--no-destination-prompt", [&] { options.noDestinationPrompt = true; }},
        {"--no-progress", [&] { options.noProgress = true; }},
        {"--help", [&] { line.request = Request::Help; }},
        {"-h", [&] { line.request = Request::Help; }},
        {"--version", [&] { line.request = Request::Version; }},
    };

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
        if (auto flag = flags.find(name); flag != flags.end() && !value) {
            flag->second();
        } else if (auto setter = valued.find(name); setter != valued.end()) {
            if (!value) {
                if (i + 1 == arguments.size()) throw UsageError(name + " needs a value");
                value = arguments[++i];
            }
            setter->second(*value);
        } else {
            throw UsageError("unknown option " + argument + " (see --help)");
        }
    }
    if (options.run && options.removeRun) throw UsageError("--run and --no-run exclude each other");
    if (line.request != Request::Build) return line;
    if (positional.size() != 2) throw UsageError("expected OUTPUT.exe and INPUT (see --help)");
    options.output = positional[0];
    options.input = positional[1];
    return line;
}

std::string usageText() {
    return "Usage: mksfx [options] OUTPUT.exe INPUT\n"
           "Makes a self-extracting archive for Windows from INPUT, a .zip file (taken as it is)\n"
           "or a folder (archived with its subfolders).\n"
           "\n"
           "Options:\n"
           "  --run \"COMMAND\"        start COMMAND after extraction; its program is relative to\n"
           "                         the destination folder, arguments are allowed\n"
           "  --no-run               remove the stub's command\n"
           "  --destination WHERE    folder to propose: current, windows, system, temp or a path\n"
           "  --no-confirm           do not ask whether to extract\n"
           "  --no-destination-prompt  do not ask for the folder: extract to the proposed one\n"
           "  --no-progress          show no progress window\n"
           "  --icon FILE.ico        the executable's icon\n"
           "  --method store|deflate compression for a folder (default deflate)\n"
           "  --level 1-9            Deflate level (default 6)\n"
           "  --stub FILE            the stub to use (default: zipsfx.exe beside mksfx, else\n"
           "                         ../share/zipsfx/zipsfx.exe from mksfx's folder)\n"
           "  --help, --version\n"
           "\n"
           "Options not given leave the stub as it is, so a built archive's stub can be reused.\n";
}

std::string versionText() {
    return "mksfx " ZIPSFX_VERSION " (zipsfx)\n"
           "Copyright (c) the zipsfx authors. MIT License: free software, without warranty.\n";
}

}  // namespace builder
