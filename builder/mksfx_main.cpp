// mksfx: makes a self-extracting archive for Windows from a folder or a .zip file.
// Exit codes: 0 built, 1 the build failed, 2 the command line (or its config file) was wrong.
#include <cstdio>
#include <cwchar>
#include <exception>
#include <filesystem>
#include <string>
#include <vector>

#include "builder/command_line.h"
#include "builder/output_checks.h"
#include "builder/sfx_builder.h"
#include "builder/stub_location.h"
#include "io/system_text.h"
#include "platform/win32.h"

namespace {

// The arguments as UTF-8, the form every name takes inside the system. On Windows they come
// from the wide command line: the ANSI one has already lost what the code page cannot hold.
std::vector<std::string> argumentsOf(int argc, char** argv) {
#ifdef _WIN32
    (void)argc;
    (void)argv;
    std::vector<std::string> arguments;
    int count = 0;
    LPWSTR* wide = CommandLineToArgvW(GetCommandLineW(), &count);
    if (wide == nullptr) return arguments;
    for (int i = 1; i < count; ++i)
        arguments.push_back(io::systemtext::fromWide(wide[i], std::wcslen(wide[i])));
    LocalFree(wide);
    return arguments;
#else
    return std::vector<std::string>(argv + 1, argv + argc);
#endif
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> arguments = argumentsOf(argc, argv);
    builder::removeTemporaryOnInterrupt();
    try {
        builder::CommandLine line = builder::parseCommandLine(arguments);
        if (line.request == builder::Request::Help) {
            std::fputs(builder::usageText().c_str(), stdout);
            return 0;
        }
        if (line.request == builder::Request::Version) {
            std::fputs(builder::versionText().c_str(), stdout);
            return 0;
        }
        if (line.request == builder::Request::PrintConfig) {
            std::fputs(line.configuration.c_str(), stdout);
            return 0;
        }
        builder::BuildResult result =
            builder::buildSelfExtractor(line.options, builder::defaultStubPath());
        for (const std::string& warning : result.warnings)
            std::fprintf(stderr, "mksfx: warning: %s\n", warning.c_str());
        std::printf("%s: %s, archive at offset %llu, stub %s\n", line.options.output.c_str(),
                    builder::counted(result.entries, "entry", "entries").c_str(),
                    result.archiveOffset, result.stub.c_str());
        return 0;
    } catch (const builder::UsageError& error) {
        std::fprintf(stderr, "mksfx: %s\n", error.what());
        return 2;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "mksfx: %s\n", error.what());
        return 1;
    }
}
