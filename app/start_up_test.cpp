// The entry function's pure decisions, on both builds: which command lines mean quiet mode, and
// which written file the run-after command starts, with what command line, or why none.
#include "app/start_up.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "app/extracted_files.h"
#include "errors/generic_exception.h"

namespace {

struct CommandLineCase {
    const char* tail;
    bool quiet;
};

const CommandLineCase COMMAND_LINE_CASES[] = {
    {"-q", true},   {"-q ", true},    {" -q", true},     {" \t-q\t  ", true}, {"-Q", false},
    {"/q", false},  {"-q -x", false}, {"-qq", false},    {"", false},         {"  ", false},
    {"- q", false}, {"-q &", false},  {"\"-q\"", false}, {"-q\n", false},
};

TEST(QuietMode, OnlyTheExactSwitchIsQuiet) {
    for (const CommandLineCase& c : COMMAND_LINE_CASES)
        EXPECT_EQ(app::isQuietCommandLine(c.tail), c.quiet) << "command line [" << c.tail << "]";
    // A null pointer is valid input and means not quiet.
    EXPECT_FALSE(app::isQuietCommandLine(nullptr));
}

// The command is matched against name but starts path. The two differ when a file was renamed on
// creation, as with setup.exe written as setup_1.exe.
struct Written {
    std::string name;  // as the archive lists it
    std::string path;  // as this extraction wrote it
};

// A case has one of three outcomes: program and commandLine are set and failure is empty; both are
// nothing and failure holds the message of the exception; or all three are empty, when the text
// holds only blanks or nothing and no command results without an error.
struct RunCommandCase {
    const char* description;
    std::string destination;
    std::string runText;
    std::vector<Written> written;
    std::optional<std::string> program;  // nothing: the command is not started
    // The written path in quotes, followed by the rest of the run text exactly as it stood,
    // including the separator: a tab stays a tab and double blanks stay double.
    std::optional<std::string> commandLine;
    std::string failure;  // the message when the command is refused
};

// The message ends with the run text as given, with its quotes, leading blank and arguments. These
// constants must stay above RUN_COMMAND_CASES: objects at namespace scope in one file are
// initialized from top to bottom, and the table copies their values.
const std::string NOT_EXTRACTED = "the program to run was not extracted by this archive: ";
// The limit covers destination, separating backslash and run text, without the added quotes. "C:\"
// needs no second backslash, so 3 + 256 = 259 passes and 3 + 257 = 260 is refused. Length is
// checked before the list of written files: the 257-character case has none written and still gets
// this message, while 259 characters with an empty destination get NOT_EXTRACTED.
const std::string TOO_LONG = "the destination and the command do not fit in 259 characters";

// A destination of 253 bytes makes destination, backslash and "s.exe" exactly 259 bytes; one
// of 254 makes 260.
const std::string DESTINATION_253 = "C:\\" + std::string(250, 'd');
const std::string DESTINATION_254 = DESTINATION_253 + "d";
const std::string PROGRAM_253 = DESTINATION_253 + "\\s.exe";

// The same limit counted in UTF-16 units: 250 Japanese characters are 253 bytes' worth of
// units in 750 bytes.
std::string japanese(int count) {
    std::string text;
    // The character takes three bytes in UTF-8 and one unit in UTF-16, which is what separates a
    // byte count from a character count. Appending a u8 literal to a std::string compiles only
    // before C++20, where such literals became char8_t.
    for (int i = 0; i < count; ++i) text += u8"語";
    return text;
}
// 3 + 250 = 253 units but 3 + 750 = 753 bytes. With the six characters of "\s.exe" that makes 259
// units in 759 bytes, so a limit counted in bytes would wrongly refuse it.
const std::string DESTINATION_JAPANESE_253 = "C:\\" + japanese(250);
const std::string PROGRAM_JAPANESE_253 = DESTINATION_JAPANESE_253 + "\\s.exe";

const RunCommandCase RUN_COMMAND_CASES[] = {
    {"the program under the name it was written as",
     "C:\\dl",
     "setup.exe",
     {{"setup.exe", "C:\\dl\\setup_1.exe"}},
     "C:\\dl\\setup_1.exe",
     "\"C:\\dl\\setup_1.exe\"",
     ""},
    {"arguments follow unchanged",
     "C:\\out",
     "setup.exe /S  -x \"a b\"",
     {{"setup.exe", "C:\\out\\setup.exe"}},
     "C:\\out\\setup.exe",
     "\"C:\\out\\setup.exe\" /S  -x \"a b\"",
     ""},
    {"an unquoted name with a blank is the written file",
     "C:\\out",
     "Install Me.exe /S",
     {{"Install Me.exe", "C:\\out\\Install Me.exe"}},
     "C:\\out\\Install Me.exe",
     "\"C:\\out\\Install Me.exe\" /S",
     ""},
    {"the longest written prefix wins",
     "C:\\out",
     "Install Me.exe /S",
     {{"Install", "C:\\out\\Install"}, {"Install Me.exe", "C:\\out\\Install Me.exe"}},
     "C:\\out\\Install Me.exe",
     "\"C:\\out\\Install Me.exe\" /S",
     ""},
    {"a shorter prefix when only it was written",
     "C:\\out",
     "Install Me.exe",
     {{"Install", "C:\\out\\Install"}},
     "C:\\out\\Install",
     "\"C:\\out\\Install\" Me.exe",
     ""},
    {"a tab separates too",
     "D:",
     "run.bat\targ",
     {{"run.bat", "D:\\run.bat"}},
     "D:\\run.bat",
     "\"D:\\run.bat\"\targ",
     ""},
    {"a quoted program counts whole",
     "C:\\out",
     "\"my setup.exe\" -a",
     {{"my setup.exe", "C:\\out\\my setup.exe"}},
     "C:\\out\\my setup.exe",
     "\"C:\\out\\my setup.exe\" -a",
     ""},
    {"a quoted program without its closing quote",
     "C:\\out",
     "\"my setup.exe",
     {{"my setup.exe", "C:\\out\\my setup.exe"}},
     "C:\\out\\my setup.exe",
     "\"C:\\out\\my setup.exe\"",
     ""},
    {"a name as the archive wrote it, with a leading ./",
     "C:\\out",
     "setup.exe /S",
     {{"./setup.exe", "C:\\out\\setup.exe"}},
     "C:\\out\\setup.exe",
     "\"C:\\out\\setup.exe\" /S",
     ""},
    {"the text in the form the output names take",
     "C:\\out",
     ".\\bin\\\\tool.exe",
     {{"bin/tool.exe", "C:\\out\\bin\\tool.exe"}},
     "C:\\out\\bin\\tool.exe",
     "\"C:\\out\\bin\\tool.exe\"",
     ""},
    {"letters beyond ASCII in another case",
     "C:\\out",
     u8"INSTÄLL MÉ.EXE /S",
     {{u8"Inställ Mé.exe", u8"C:\\out\\Inställ Mé.exe"}},
     u8"C:\\out\\Inställ Mé.exe",
     u8"\"C:\\out\\Inställ Mé.exe\" /S",
     ""},
    {"Greek and Cyrillic letters in another case",
     "C:\\out",
     u8"ΡΎΘΜΙΣΗ/УСТАНОВКА.EXE",
     {{u8"ρύθμιση/установка.exe", u8"C:\\out\\ρύθμιση\\установка.exe"}},
     u8"C:\\out\\ρύθμιση\\установка.exe",
     u8"\"C:\\out\\ρύθμιση\\установка.exe\"",
     ""},
    {"a program without an extension is its .exe",
     "C:\\out",
     "setup /S",
     {{"setup", "C:\\out\\setup"}, {"Setup.EXE", "C:\\out\\Setup.EXE"}},
     "C:\\out\\Setup.EXE",
     "\"C:\\out\\Setup.EXE\" /S",
     ""},
    {"a program without an extension in a folder",
     "C:\\out",
     "\"bin\\setup\" -x",
     {{"bin/setup.exe", "C:\\out\\bin\\setup.exe"}},
     "C:\\out\\bin\\setup.exe",
     "\"C:\\out\\bin\\setup.exe\" -x",
     ""},
    {"a program with an extension gets no .exe",
     "C:\\out",
     "setup.cmd",
     {{"setup.cmd.exe", "C:\\out\\setup.cmd.exe"}},
     std::nullopt,
     std::nullopt,
     NOT_EXTRACTED + "setup.cmd"},
    {"a quoted program is not cut at its blank",
     "C:\\out",
     "\"my setup.exe\"",
     {{"my", "C:\\out\\my"}},
     std::nullopt,
     std::nullopt,
     NOT_EXTRACTED + "\"my setup.exe\""},
    {"either slash and any letter case name the same file",
     "C:\\out",
     "BIN\\Setup.EXE",
     {{"bin/setup.exe", "C:\\out\\bin_1\\setup.exe"}},
     "C:\\out\\bin_1\\setup.exe",
     "\"C:\\out\\bin_1\\setup.exe\"",
     ""},
    {"the exact spelling wins over another case",
     "C:\\out",
     "Setup.exe",
     {{"setup.exe", "C:\\out\\setup.exe"}, {"Setup.exe", "C:\\out\\Setup_1.exe"}},
     "C:\\out\\Setup_1.exe",
     "\"C:\\out\\Setup_1.exe\"",
     ""},
    {"a program this archive did not write is not started",
     "C:\\dl",
     "setup.exe",
     {{"readme.txt", "C:\\dl\\readme.txt"}},
     std::nullopt,
     std::nullopt,
     NOT_EXTRACTED + "setup.exe"},
    {"a leading blank names no written file",
     "C:\\out",
     " setup.exe",
     {{"setup.exe", "C:\\out\\setup.exe"}},
     std::nullopt,
     std::nullopt,
     NOT_EXTRACTED + " setup.exe"},
    {"an empty quoted program names no file",
     "C:\\out",
     "\"\" x",
     {{"x", "C:\\out\\x"}},
     std::nullopt,
     std::nullopt,
     NOT_EXTRACTED + "\"\" x"},
    {"a line of 259 bytes without the quotes",
     DESTINATION_253,
     "s.exe",
     {{"s.exe", PROGRAM_253}},
     PROGRAM_253,
     "\"" + PROGRAM_253 + "\"",
     ""},
    {"a line of 260 bytes is refused",
     DESTINATION_254,
     "s.exe",
     {{"s.exe", DESTINATION_254 + "\\s.exe"}},
     std::nullopt,
     std::nullopt,
     TOO_LONG},
    {"a line of 259 characters in 759 bytes",
     DESTINATION_JAPANESE_253,
     "s.exe",
     {{"s.exe", PROGRAM_JAPANESE_253}},
     PROGRAM_JAPANESE_253,
     "\"" + PROGRAM_JAPANESE_253 + "\"",
     ""},
    {"a line of 260 characters is refused",
     DESTINATION_JAPANESE_253 + u8"語",
     "s.exe",
     {{"s.exe", DESTINATION_JAPANESE_253 + u8"語\\s.exe"}},
     std::nullopt,
     std::nullopt,
     TOO_LONG},
    {"names beyond ASCII in the text, the destination and the arguments",
     u8"C:\\Výstup",
     u8"Instalační program.exe /jazyk=čeština",
     {{u8"Instalační program.exe", u8"C:\\Výstup\\Instalační program.exe"}},
     u8"C:\\Výstup\\Instalační program.exe",
     u8"\"C:\\Výstup\\Instalační program.exe\" /jazyk=čeština",
     ""},
    {"a root adds no second backslash",
     "C:\\",
     std::string(256, 'r'),
     {{std::string(256, 'r'), "C:\\" + std::string(256, 'r')}},
     "C:\\" + std::string(256, 'r'),
     "\"C:\\" + std::string(256, 'r') + "\"",
     ""},
    {"a root's line over 259 bytes is refused",
     "C:\\",
     std::string(257, 'r'),
     {},
     std::nullopt,
     std::nullopt,
     TOO_LONG},
    {"an empty destination counts the text alone",
     "",
     std::string(259, 'r'),
     {},
     std::nullopt,
     std::nullopt,
     NOT_EXTRACTED + std::string(259, 'r')},
    {"blanks only start nothing", "C:\\out", " \t ", {}, std::nullopt, std::nullopt, ""},
    {"an empty text starts nothing", "C:\\out", "", {}, std::nullopt, std::nullopt, ""},
};

TEST(RunAfterCommand, OnlyAWrittenFileIsStartedQuotedUnderItsWrittenName) {
    for (const RunCommandCase& c : RUN_COMMAND_CASES) {
        app::ExtractedFiles extracted;
        extracted.lookFor(app::runProgramNames(c.runText));
        for (const Written& file : c.written) extracted.add(file.name, file.path);
        try {
            const std::optional<app::RunAfterCommand> command =
                app::runAfterCommand(c.destination, c.runText, extracted);
            EXPECT_TRUE(c.failure.empty()) << c.description << ": not refused";
            EXPECT_EQ(command ? std::optional<std::string>(command->program) : std::nullopt,
                      c.program)
                << c.description;
            EXPECT_EQ(command ? std::optional<std::string>(command->commandLine) : std::nullopt,
                      c.commandLine)
                << c.description;
        } catch (const generic::exception& caught) {
            EXPECT_EQ(caught.kind(), "Run-after command") << c.description;
            EXPECT_EQ(caught.message(), c.failure) << c.description;
        }
    }
}

// The failure to wait names the program that was started, not the folder it runs in.
TEST(StartedProgram, AWaitThatFailsNamesTheProgram) {
    // No handle of this process has this value: every wait on it fails.
    const app::StartedProgram program(reinterpret_cast<HANDLE>(static_cast<UINT_PTR>(0x7FFFFFF0)),
                                      "C:\\out\\setup.exe");
    try {
        program.exitCode();
        ADD_FAILURE() << "the wait did not fail";
    } catch (const generic::exception& caught) {
        EXPECT_EQ(caught.kind(), "Run-after command");
        EXPECT_EQ(caught.message(), "cannot wait for C:\\out\\setup.exe");
    }
}

}  // namespace
