// mksfx's command line: what each form asks for, and the one-line refusals.
#include "builder/command_line.h"

#include <gtest/gtest.h>

namespace builder {
namespace {

CommandLine parse(std::vector<std::string> arguments) { return parseCommandLine(arguments); }

TEST(CommandLine, OptionsAndOperands) {
    BuildOptions options = parse({"--run", "setup.exe /S", "--destination=temp", "--no-confirm",
                                  "out.exe", "--no-progress", "in", "--method", "store", "--level=9",
                                  "--icon", "a.ico", "--stub", "s.exe", "--no-destination-prompt"})
                               .options;
    EXPECT_EQ(options.output, "out.exe");
    EXPECT_EQ(options.input, "in");
    EXPECT_EQ(options.run, "setup.exe /S");
    ASSERT_TRUE(options.destination);
    EXPECT_EQ(options.destination->type, DestinationType::Temp);
    EXPECT_TRUE(options.noConfirm && options.noProgress && options.noDestinationPrompt);
    EXPECT_EQ(options.compression, Compression::Store);
    EXPECT_EQ(options.level, 9);
    EXPECT_EQ(options.icon, "a.ico");
    EXPECT_EQ(options.stub, "s.exe");
}

TEST(CommandLine, DefaultsLeaveTheStubAsItIs) {
    BuildOptions options = parse({"out.exe", "in.zip"}).options;
    EXPECT_FALSE(options.run || options.destination || options.icon || options.stub);
    EXPECT_FALSE(options.noConfirm || options.noProgress || options.noDestinationPrompt || options.removeRun);
    EXPECT_EQ(options.compression, Compression::Deflate);
    EXPECT_EQ(options.level, 6);
}

TEST(CommandLine, DestinationTypes) {
    const struct {
        const char* value;
        DestinationType type;
        const char* path;
    } cases[] = {
        {"current", DestinationType::Current, ""}, {"windows", DestinationType::Windows, ""},
        {"system", DestinationType::System, ""},   {"temp", DestinationType::Temp, ""},
        {"C:\\Games", DestinationType::Path, "C:\\Games"},
        {"Temp", DestinationType::Path, "Temp"},  // names are exact; anything else is a path
    };
    for (const auto& c : cases) {
        Destination destination = *parse({"--destination", c.value, "o", "i"}).options.destination;
        EXPECT_EQ(destination.type, c.type) << c.value;
        EXPECT_EQ(destination.path, c.path) << c.value;
    }
}

TEST(CommandLine, Requests) {
    EXPECT_EQ(parse({"--help"}).request, Request::Help);
    EXPECT_EQ(parse({"-h"}).request, Request::Help);
    EXPECT_EQ(parse({"--version"}).request, Request::Version);
    EXPECT_NE(versionText().find("mksfx "), std::string::npos);
    // After "--" an operand may look like an option.
    EXPECT_EQ(parse({"--", "--odd.exe", "in"}).options.output, "--odd.exe");
}

TEST(CommandLine, Refusals) {
    const struct {
        std::vector<std::string> arguments;
        const char* message;
    } cases[] = {
        {{}, "expected OUTPUT.exe and INPUT (see --help)"},
        {{"out.exe"}, "expected OUTPUT.exe and INPUT (see --help)"},
        {{"a", "b", "c"}, "expected OUTPUT.exe and INPUT (see --help)"},
        {{"--frobnicate", "o", "i"}, "unknown option --frobnicate (see --help)"},
        {{"o", "i", "--run"}, "--run needs a value"},
        {{"--run", "", "o", "i"}, "--run needs a command (use --no-run to remove one)"},
        {{"--run", "x", "--no-run", "o", "i"}, "--run and --no-run exclude each other"},
        {{"--level", "0", "o", "i"}, "--level takes 1 to 9"},
        {{"--level", "10", "o", "i"}, "--level takes 1 to 9"},
        {{"--method", "bzip2", "o", "i"}, "--method takes store or deflate"},
        {{"--destination", "", "o", "i"}, "--destination needs current, windows, system, temp or a path"},
        {{"--destination", std::string(260, 'x'), "o", "i"}, "--destination path is longer than 259 bytes"},
        {{"--no-confirm=yes", "o", "i"}, "unknown option --no-confirm=yes (see --help)"},
    };
    for (const auto& c : cases) {
        try {
            parseCommandLine(c.arguments);
            ADD_FAILURE() << "accepted: " << c.message;
        } catch (const UsageError& error) {
            EXPECT_STREQ(error.what(), c.message);
        }
    }
}

}  // namespace
}  // namespace builder
