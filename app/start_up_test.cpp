// The entry function's pure decisions, on both builds: which command lines mean quiet mode and
// how the run-after command line is built and refused.
#include "app/start_up.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct CommandLineCase {
    const char* tail;
    bool quiet;
};

const CommandLineCase COMMAND_LINE_CASES[] = {
    {"-q", true},
    {"-q ", false},
    {" -q", false},
    {"-Q", false},
    {"/q", false},
    {"-q -x", false},
    {"-qq", false},
    {"", false},
};

TEST(QuietMode, OnlyTheExactSwitchIsQuiet) {
    for (const CommandLineCase& c : COMMAND_LINE_CASES)
        EXPECT_EQ(app::isQuietCommandLine(c.tail), c.quiet) << "command line [" << c.tail << "]";
    EXPECT_FALSE(app::isQuietCommandLine(nullptr));
}

struct RunCommandCase {
    const char* description;
    std::string destination;
    std::string runText;
    std::optional<std::string> expected;  // nothing: the command is not started
};

// A destination that makes the quoted line of "s.exe" exactly 259 bytes: quote, 251 bytes,
// backslash, 5 bytes, quote.
const std::string DESTINATION_251 = "C:\\" + std::string(248, 'd');

const RunCommandCase RUN_COMMAND_CASES[] = {
    {"plain program", "C:\\out", "setup.exe", "\"C:\\out\\setup.exe\""},
    {"destination with blanks stays one program",
     "C:\\Program Files\\x", "setup.exe", "\"C:\\Program Files\\x\\setup.exe\""},
    {"arguments follow unchanged", "C:\\out", "setup.exe /S  -x \"a b\"",
     "\"C:\\out\\setup.exe\" /S  -x \"a b\""},
    {"a tab ends the program too", "D:", "run.bat\targ", "\"D:\\run.bat\"\targ"},
    {"quoted program counts whole", "C:\\out", "\"my setup.exe\" -a", "\"C:\\out\\my setup.exe\" -a"},
    {"quoted program without its closing quote", "C:\\out", "\"my setup.exe",
     "\"C:\\out\\my setup.exe\""},
    {"empty destination gives the program alone", "", "setup.exe -v", "\"setup.exe\" -v"},
    {"line of exactly 259 bytes", DESTINATION_251, "s.exe", "\"" + DESTINATION_251 + "\\s.exe\""},
    {"line of 260 bytes is refused", DESTINATION_251 + "d", "s.exe", std::nullopt},
    {"no program", "C:\\out", "", std::nullopt},
    {"leading blank leaves no program", "C:\\out", " setup.exe", std::nullopt},
    {"empty quoted program", "C:\\out", "\"\" x", std::nullopt},
};

TEST(RunAfterCommand, ProgramIsQuotedUnderTheDestinationAndOverlongLinesAreRefused) {
    for (const RunCommandCase& c : RUN_COMMAND_CASES) {
        EXPECT_EQ(app::runAfterCommandLine(c.destination, c.runText), c.expected)
            << c.description;
    }
}

}  // namespace
