// mksfx: makes a self-extracting archive for Windows from a folder or a .zip file.
// Exit codes: 0 built, 1 the build failed, 2 the command line was wrong.
#include <cstdio>
#include <exception>
#include <filesystem>
#include <string>
#include <vector>

#include "builder/command_line.h"
#include "builder/output_checks.h"
#include "builder/sfx_builder.h"
#include "builder/stub_location.h"

// Help and version answers return before the build starts, so they need neither an input nor a
// stub.
int main(int argc, char** argv) {
    std::vector<std::string> arguments(argv + 1, argv + argc);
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
        builder::BuildResult result =
            builder::buildSelfExtractor(line.options, builder::defaultStubPath());
        // Warnings go to stderr and leave the exit code at 0, so stdout carries nothing but the
        // one summary line of a finished build.
        for (const std::string& warning : result.warnings)
            std::fprintf(stderr, "mksfx: warning: %s\n", warning.c_str());
        std::printf("%s: %s, archive at offset %llu, stub %s\n", line.options.output.c_str(),
                    builder::counted(result.entries, "entry", "entries").c_str(),
                    result.archiveOffset, result.stub.c_str());
        return 0;
    } catch (const builder::UsageError& error) {
        // Handlers are tried in order, so this one stays ahead of the general one: a wrong command
        // line has to end in 2, as the Wine test expects of --level 12, while a failed build such
        // as a missing input ends in 1.
        std::fprintf(stderr, "mksfx: %s\n", error.what());
        return 2;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "mksfx: %s\n", error.what());
        return 1;
    }
}
