// mksfx's command line: what each form asks for, and the one-line refusals.
#include "builder/command_line.h"
#include "io/path.h"
#include "platform/utf.h"
#include "tests/support/test_failures.h"

#include <gtest/gtest.h>

#include "platform/resource_layout.h"

namespace builder {
namespace {

// Checks parseCommandLine by example: lists of arguments go in, and the fields of the returned
// CommandLine, or the refusal thrown instead, are compared with literal values. Tests of accepted
// forms go through parse(), while the table of refusals calls parseCommandLine inside a lambda so
// that the exception can be examined. Wider ranges of input are written as tables of rows, each
// naming its arguments in the failure output or in a trace. The tests share no changing state, so
// their order does not matter, and the file names in them are plain text that need not exist.
CommandLine parse(std::vector<std::string> arguments) {
    return parseCommandLine(arguments);
}

TEST(CommandLine, OptionsAndOperands) {
    // The operands stand between the options on purpose: the first argument that is neither an
    // option nor an option's value becomes the output, the second the input. Both spellings of a
    // value are mixed in, as the next argument and after an equals sign.
    BuildOptions options =
        parse({"--run", "setup.exe /S", "--destination=temp", "--no-confirm", "out.exe",
               "--no-progress", "in", "--method", "store", "--level=9", "--icon", "a.ico", "--stub",
               "s.exe", "--no-destination-prompt"})
            .options;
    EXPECT_EQ(options.output, "out.exe");
    EXPECT_EQ(options.input, "in");
    // The value is kept whole, with the program's own arguments, so a command containing spaces
    // must reach the parser as one argument.
    EXPECT_EQ(options.run, "setup.exe /S");
    // An assertion that ends the test, because the next line dereferences the optional and an
    // empty one would be undefined behaviour.
    ASSERT_TRUE(options.destination);
    EXPECT_EQ(options.destination->type, DestinationType::Temp);
    EXPECT_TRUE(options.noConfirm && options.noProgress && options.noDestinationPrompt);
    EXPECT_EQ(options.compression, Compression::Store);
    // A level is kept even with store. It is judged by deflate's range of 1 to 9 then, as the
    // refusal of "--level x --method store" below shows.
    EXPECT_EQ(options.level, 9);
    EXPECT_EQ(options.icon, "a.ico");
    EXPECT_EQ(options.stub, "s.exe");
}

TEST(CommandLine, DefaultsLeaveTheStubAsItIs) {
    BuildOptions options = parse({"out.exe", "in.zip"}).options;
    // Empty optionals matter here: they are how the builder is told to keep what the stub has, so
    // a default value filled in by the parser would be a change of meaning.
    EXPECT_FALSE(options.run || options.destination || options.icon || options.stub);
    EXPECT_FALSE(options.noConfirm || options.noProgress || options.noDestinationPrompt ||
                 options.removeRun);
    EXPECT_EQ(options.compression, Compression::Deflate);
    // Here 6 is deflate's own default. The other methods have theirs, such as 3 for zstd, so this
    // number cannot stand for all of them.
    EXPECT_EQ(options.level, 6);
}

// Each method with its default level, a level given before or after it, and the ends of its
// range.
TEST(CommandLine, MethodsTakeTheirOwnLevels) {
    // Rows with --level before --method show that the method's default must not overwrite a level
    // already given: "--level 9 --method lzma" has to end as 9, not as lzma's default of 5. Level
    // 19 is accepted for zstd although it lies outside deflate's range, so the check has to wait
    // until the method is known.
    const struct {
        std::vector<std::string> arguments;
        Compression compression;
        int level;
    } cases[] = {
        {{"--method", "lzma"}, Compression::Lzma, 5},
        {{"--method", "bzip2"}, Compression::Bzip2, 9},
        {{"--method", "xz"}, Compression::Xz, 6},
        {{"--method", "zstd"}, Compression::Zstd, 3},
        {{"--method", "deflate"}, Compression::Deflate, 6},
        {{"--level", "9", "--method", "lzma"}, Compression::Lzma, 9},
        {{"--method=lzma", "--level=1"}, Compression::Lzma, 1},
        {{"--method", "xz", "--level", "0"}, Compression::Xz, 0},
        {{"--level", "19", "--method", "zstd"}, Compression::Zstd, 19},
        {{"--method", "bzip2", "--level", "1"}, Compression::Bzip2, 1},
    };
    for (const auto& c : cases) {
        std::vector<std::string> arguments = c.arguments;
        // The operands are added here so that the rows hold options alone; without them each row
        // would be refused for its missing output and input.
        arguments.insert(arguments.end(), {"out.exe", "in"});
        // Names the row in the output of any failure below. Both indexes exist whatever the row
        // holds, since two operands have just been appended.
        SCOPED_TRACE(arguments[0] + " " + arguments[1]);
        const BuildOptions options = parse(arguments).options;
        EXPECT_EQ(options.compression, c.compression);
        EXPECT_EQ(options.level, c.level);
    }
}

TEST(CommandLine, DestinationTypes) {
    // A value that matches one of the four names, in any letter case, gives that type and an empty
    // path. Anything else accepted is a path kept exactly as written, so "Temp" gives
    // DestinationType::Temp while "tools\x" stays a relative path and %ProgramFiles% is not
    // expanded.
    const struct {
        const char* value;
        DestinationType type;
        const char* path;
    } cases[] = {
        {"current", DestinationType::Current, ""},
        {"windows", DestinationType::Windows, ""},
        {"system", DestinationType::System, ""},
        {"temp", DestinationType::Temp, ""},
        {"C:\\Games", DestinationType::Path, "C:\\Games"},
        {"Temp", DestinationType::Temp, ""},  // names in any letter case
        {"SYSTEM", DestinationType::System, ""},
        {"Windows", DestinationType::Windows, ""},
        {"%ProgramFiles%\\Tools", DestinationType::Path,
         "%ProgramFiles%\\Tools"},  // expanded by the stub
        {"tools\\x", DestinationType::Path, "tools\\x"},
        {"\\\\server\\share\\x", DestinationType::Path, "\\\\server\\share\\x"},
    };
    for (const auto& c : cases) {
        // Dereferenced without a check because each row passes --destination. The result is held
        // by value: the CommandLine it comes from is a temporary that is gone after this
        // statement, so a reference would dangle.
        Destination destination = *parse({"--destination", c.value, "o", "i"}).options.destination;
        EXPECT_EQ(destination.type, c.type) << c.value;
        EXPECT_EQ(destination.path, c.path) << c.value;
    }
    // The limit counts UTF-16 units, as the stub does: the longest path of Japanese folders
    // takes twice as many bytes.
    std::string longest = "C:";
    // Each round adds a backslash and one character, 2 UTF-16 units but 4 bytes of UTF-8. Together
    // with the 2 units of "C:", (MAX_OUTPUT_PATH - 2) / 2 rounds reach the limit exactly if it is
    // even.
    for (std::size_t folder = 0; folder < (io::Path::MAX_OUTPUT_PATH - 2) / 2; ++folder)
        longest += u8"\\語";
    // Guards the test's own arithmetic: with an odd limit the division would round down and the
    // path would end one unit short, no longer testing the boundary.
    ASSERT_EQ(utf::utf16Length(longest), io::Path::MAX_OUTPUT_PATH);
    // A path of exactly the limit is accepted; the refusals below try one character more.
    EXPECT_EQ(parse({"--destination", longest, "o", "i"}).options.destination->path, longest);
}

TEST(CommandLine, TextsVersionsAndAdmin) {
    // The dash in the title is written as its three UTF-8 bytes, so the test does not depend on
    // the encoding of the source. The space after the last escape is needed as well: a hexadecimal
    // digit there would be read as part of the escape.
    BuildOptions options = parse({"--title", "Tools \xe2\x80\x94 setup", "--prompt=Install?",
                                  "--product-name", "Tools", "--product-version", "2.1",
                                  "--file-version=1.2.3.4", "--company", "Example", "--description",
                                  "Installer", "--copyright", "(c) 2024", "--admin", "o", "i"})
                               .options;
    EXPECT_EQ(options.title, "Tools \xe2\x80\x94 setup");
    EXPECT_EQ(options.prompt, "Install?");
    EXPECT_EQ(options.version.productName, "Tools");
    ASSERT_TRUE(options.version.productVersion && options.version.fileVersion);
    // The text stays "2.1" as typed; it is not rewritten from the four numbers.
    EXPECT_EQ(options.version.productVersion->text, "2.1");
    // Parts that are not given become zero, so "2.1" fills the array as 2, 1, 0, 0.
    EXPECT_EQ(options.version.productVersion->parts, (std::array<std::uint16_t, 4>{2, 1, 0, 0}));
    EXPECT_EQ(options.version.fileVersion->parts, (std::array<std::uint16_t, 4>{1, 2, 3, 4}));
    EXPECT_EQ(options.version.company, "Example");
    EXPECT_EQ(options.version.description, "Installer");
    EXPECT_EQ(options.version.copyright, "(c) 2024");
    EXPECT_TRUE(options.admin);
    const BuildOptions licensed =
        parse({"--license", "LICENSE.txt", "--finish-message=Done.", "o", "i"}).options;
    EXPECT_EQ(licensed.licenseFile, "LICENSE.txt");
    EXPECT_EQ(licensed.finishMessage, "Done.");
    // 65535 is the largest value a 16-bit part can hold, tried in the first and last place. The
    // refusals below take 65536, which would wrap to 0 if it were stored unchecked.
    EXPECT_EQ(
        parse({"--file-version", "65535.0.0.65535", "o", "i"}).options.version.fileVersion->parts,
        (std::array<std::uint16_t, 4>{65535, 0, 0, 65535}));
    // Without version options nothing may be set, not even to an empty text, because any() counts
    // an optional that holds an empty string as present.
    EXPECT_FALSE(parse({"o", "i"}).options.version.any());
}

TEST(CommandLine, UsageListsEveryOptionTheParserTakes) {
    // Each option named in the usage is accepted, and each option below is named in the usage.
    const std::string usage = usageText();
    // Both lists of this test are kept by hand, so a new option has to be added to the one that
    // fits it: flags here, options with a value in the next loop.
    for (const char* flag : {"--no-run", "--no-confirm", "--no-destination-prompt", "--no-progress",
                             "--admin", "--help", "-h", "--version"}) {
        // The leading space makes the name match at the start of a word. Without it "-h" would be
        // found inside "--help" and the check would pass without an entry of its own.
        EXPECT_NE(usage.find(std::string(" ") + flag), std::string::npos) << flag;
        EXPECT_NO_THROW(parse({flag, "o", "i"})) << flag;
    }
    // The space after the name keeps "--run" from being satisfied by "--run-system", and requires
    // something to follow the name on its line. These options are not parsed here, since each
    // needs a value of its own form.
    for (const char* valued :
         {"--run", "--destination", "--title", "--prompt", "--icon", "--product-name",
          "--product-version", "--file-version", "--company", "--description", "--copyright",
          "--method", "--level", "--stub", "--license", "--finish-message"})
        EXPECT_NE(usage.find(std::string(" ") + valued + " "), std::string::npos) << valued;
    // Walks the text line by line: end is the position of the next newline, set in the condition
    // before the body and the step use it. A first line of 100 bytes gives start 0 and end 100,
    // which passes, and the next line starts at 101. The length is counted in bytes, without the
    // newline.
    for (size_t start = 0, end; (end = usage.find('\n', start)) != std::string::npos;
         start = end + 1)
        EXPECT_LE(end - start, 100u) << usage.substr(start, end - start);
}

TEST(CommandLine, Requests) {
    // No operands are given: these requests have to be recognised before the check that demands an
    // output and an input, which refuses an empty command line.
    EXPECT_EQ(parse({"--help"}).request, Request::Help);
    EXPECT_EQ(parse({"-h"}).request, Request::Help);
    EXPECT_EQ(parse({"--version"}).request, Request::Version);
    EXPECT_NE(versionText().find("mksfx "), std::string::npos);
    // After "--" an operand may look like an option.
    EXPECT_EQ(parse({"--", "--odd.exe", "in"}).options.output, "--odd.exe");
}

// Shared by several rows of the refusals. As arrays of static storage, this and the next text can
// be pointed to by the table's const char* members.
const char ABSOLUTE_RUN[] =
    "--run takes a program relative to the destination folder, not an absolute path (use "
    "--run-system for a "
    "program of the system folder)";
const char NOT_A_SYSTEM_NAME[] =
    "--run-system takes a program name of the system folder (like msiexec), not a path";

// The installer job's options, alone and together; a path relative to the destination and a
// system program's name are taken.
TEST(CommandLine, InstallerJob) {
    // The four flags of a row follow the order wait, temporaryFolder, runSystem, switches.
    // "--temp-folder" alone expects wait as well, because the folder's option implies it.
    // "..\setup.exe" is accepted as relative to the destination, whereas with --run-system a path
    // like that is refused; a program name in quotes, like "cmd", passes there.
    const struct {
        std::vector<std::string> arguments;
        bool wait, temporaryFolder, runSystem, switches;
    } cases[] = {
        {{"o", "i"}, false, false, false, false},
        {{"--wait", "o", "i"}, true, false, false, false},
        {{"--temp-folder", "o", "i"}, true, true, false, false},
        {{"--switches", "o", "i"}, false, false, false, true},
        {{"--run", "msiexec /i setup.msi", "--run-system", "o", "i"}, false, false, true, false},
        {{"--run", "\"cmd\" /c install.bat", "--run-system", "--temp-folder", "--switches", "o",
          "i"},
         true,
         true,
         true,
         true},
        {{"--run", "bin\\setup.exe", "--wait", "o", "i"}, true, false, false, false},
        {{"--run", "..\\setup.exe", "o", "i"}, false, false, false, false},
    };
    for (const auto& c : cases) {
        const BuildOptions options = parse(c.arguments).options;
        // PrintToString is needed because a vector has no stream operator of its own; it puts the
        // row's arguments into the message.
        EXPECT_EQ(options.wait, c.wait) << testing::PrintToString(c.arguments);
        EXPECT_EQ(options.temporaryFolder, c.temporaryFolder)
            << testing::PrintToString(c.arguments);
        EXPECT_EQ(options.runSystem, c.runSystem) << testing::PrintToString(c.arguments);
        EXPECT_EQ(options.switches, c.switches) << testing::PrintToString(c.arguments);
    }
}

// --wait-first waits as --wait does, for the program only; --overwrite's four modes.
TEST(CommandLine, WaitFirstAndOverwriteModes) {
    const BuildOptions first = parse({"--wait-first", "o", "i"}).options;
    EXPECT_TRUE(first.wait);
    // The option sets two flags: wait turns waiting on, and waitFirst narrows it to the program
    // itself. Code that tests waitFirst alone would miss the plain --wait.
    EXPECT_TRUE(first.waitFirst);
    EXPECT_FALSE(parse({"--wait", "o", "i"}).options.waitFirst);
    // Empty is a fifth state beside the four modes, meaning that the stub's setting stays; it must
    // not be confused with Never.
    EXPECT_EQ(parse({"o", "i"}).options.overwrite, std::nullopt);
    const std::pair<const char*, resources::OverwriteMode> modes[] = {
        {"never", resources::OverwriteMode::Never},
        {"always", resources::OverwriteMode::Always},
        {"older", resources::OverwriteMode::Older},
        {"ask", resources::OverwriteMode::Ask}};
    // The option is stored as an unsigned char, hence the cast of the expected mode. An empty
    // optional compares unequal to any value, so a mode that was not stored fails the check
    // without being dereferenced.
    for (const auto& [name, mode] : modes)
        EXPECT_EQ(parse({"--overwrite", name, "o", "i"}).options.overwrite,
                  static_cast<unsigned char>(mode))
            << name;
}

TEST(CommandLine, ThreadsTakeACountFrom1To64) {
    EXPECT_EQ(parse({"o", "i"}).options.threads, std::nullopt);
    // 1 and 64 are the ends of the range; 0 and 65 are among the refusals, as is "004", so a count
    // has to be written without leading zeros.
    for (const unsigned count : {1u, 2u, 8u, 64u})
        EXPECT_EQ(parse({"--threads", std::to_string(count), "o", "i"}).options.threads, count);
}

TEST(CommandLine, Refusals) {
    // Built from the constant so that the text follows the limit. It needs a name of its own
    // because the table keeps just the pointer from c_str(), which has to stay valid until the
    // loop is done.
    const std::string tooLongDestination = "--destination path is longer than " +
                                           std::to_string(io::Path::MAX_OUTPUT_PATH) +
                                           " characters";
    // Rows worth keeping apart: a missing value ("--run" at the end) and an empty one have
    // different messages. "--threads -1" shows that a value may begin with a dash, and
    // "--wait=yes" that a flag given a value is refused as an unknown option. "--level 0 --method
    // lzma" is reported for lzma although the level comes first, so the range is chosen after all
    // options are read. The bytes FF FE cannot occur in UTF-8, and C3 lacks the byte that must
    // follow it.
    const struct {
        std::vector<std::string> arguments;
        // The whole message is written out, so a change to the wording, to a method's range or to
        // the list of methods has to be repeated in the rows that quote it.
        const char* message;
    } cases[] = {
        {{}, "expected OUTPUT.exe and INPUT (see --help)"},
        {{"out.exe"}, "expected OUTPUT.exe and INPUT (see --help)"},
        {{"a", "b", "c"}, "expected OUTPUT.exe and INPUT (see --help)"},
        {{"--frobnicate", "o", "i"}, "unknown option --frobnicate (see --help)"},
        {{"o", "i", "--run"}, "--run needs a value"},
        {{"--run", "", "o", "i"}, "--run needs a command (use --no-run to remove one)"},
        {{"--run", "x", "--no-run", "o", "i"}, "--run and --no-run exclude each other"},
        {{"--level", "0", "o", "i"},
         "--level 0: deflate takes 1 to 9 (levels: deflate 1 to 9, lzma 1 to 9, bzip2 1 to 9, xz 0 "
         "to 9, zstd 1 to 19)"},
        {{"--level", "10", "o", "i"},
         "--level 10: deflate takes 1 to 9 (levels: deflate 1 to 9, lzma 1 to 9, bzip2 1 to 9, xz "
         "0 to 9, zstd 1 to 19)"},
        {{"--level", "x", "--method", "store", "o", "i"},
         "--level x: deflate takes 1 to 9 (levels: deflate 1 to 9, lzma 1 to 9, bzip2 1 to 9, xz 0 "
         "to 9, zstd 1 to 19)"},
        {{"--level", "0", "--method", "lzma", "o", "i"},
         "--level 0: lzma takes 1 to 9 (levels: deflate 1 to 9, lzma 1 to 9, bzip2 1 to 9, xz 0 to "
         "9, zstd 1 to 19)"},
        {{"--method=zstd", "--level", "20", "o", "i"},
         "--level 20: zstd takes 1 to 19 (levels: deflate 1 to 9, lzma 1 to 9, bzip2 1 to 9, xz 0 "
         "to 9, zstd 1 to 19)"},
        {{"--method=xz", "--level=-1", "o", "i"},
         "--level -1: xz takes 0 to 9 (levels: deflate 1 to 9, lzma 1 to 9, bzip2 1 to 9, xz 0 to "
         "9, zstd 1 to 19)"},
        {{"--method", "bzip2", "--level", "10", "o", "i"},
         "--level 10: bzip2 takes 1 to 9 (levels: deflate 1 to 9, lzma 1 to 9, bzip2 1 to 9, xz 0 "
         "to 9, zstd 1 to 19)"},
        {{"--method", "ppmd", "o", "i"}, "--method takes store, deflate, lzma, bzip2, xz or zstd"},
        {{"--destination", "", "o", "i"},
         "--destination needs current, windows, system, temp or a path"},
        {{"--destination", std::string(io::Path::MAX_OUTPUT_PATH + 1, 'x'), "o", "i"},
         tooLongDestination.c_str()},
        {{"--no-confirm=yes", "o", "i"}, "unknown option --no-confirm=yes (see --help)"},
        {{"--admin=yes", "o", "i"}, "unknown option --admin=yes (see --help)"},
        {{"--destination", "C:\\a<b", "o", "i"},
         "--destination path contains \"<\", which Windows does not allow in a path (a colon only "
         "after the drive letter)"},
        {{"--destination", "C:\\a|b", "o", "i"},
         "--destination path contains \"|\", which Windows does not allow in a path (a colon only "
         "after the drive letter)"},
        {{"--destination", "C:\\what?", "o", "i"},
         "--destination path contains \"?\", which Windows does not allow in a path (a colon only "
         "after the drive letter)"},
        {{"--destination", "C:\\*", "o", "i"},
         "--destination path contains \"*\", which Windows does not allow in a path (a colon only "
         "after the drive letter)"},
        {{"--destination", "C:\\\"x\"", "o", "i"},
         "--destination path contains \"\"\", which Windows does not allow in a path (a colon only "
         "after the drive letter)"},
        {{"--destination", "C:\\a>b", "o", "i"},
         "--destination path contains \">\", which Windows does not allow in a path (a colon only "
         "after the drive letter)"},
        {{"--destination", "C:\\a\tb", "o", "i"},
         "--destination path contains the control character 9, which Windows does not allow in a "
         "path (a colon only "
         "after the drive letter)"},
        {{"--destination", "C:\\x:y", "o", "i"},
         "--destination path contains \":\", which Windows does not allow in a path (a colon only "
         "after the drive letter)"},
        {{"--destination", "1:\\x", "o", "i"},
         "--destination path contains \":\", which Windows does not allow in a path (a colon only "
         "after the drive letter)"},
        {{"--title", "", "o", "i"}, "--title needs a text"},
        {{"--finish-message", "", "o", "i"}, "--finish-message needs a text"},
        {{"--license", "", "o", "i"}, "--license needs a file"},
        {{"--prompt", "\xff\xfe", "o", "i"}, "--prompt is not UTF-8 text"},
        {{"--company", "\xc3", "o", "i"}, "--company is not UTF-8 text"},
        {{"--prompt", "Go?", "--no-confirm", "o", "i"},
         "--prompt and --no-confirm exclude each other"},
        {{"--file-version", "1.2.3.4.5", "o", "i"},
         "--file-version takes a version like 1.2.3.4 (up to four numbers of 0 to 65535)"},
        {{"--file-version", "1.65536", "o", "i"},
         "--file-version takes a version like 1.2.3.4 (up to four numbers of 0 to 65535)"},
        {{"--product-version", "1..2", "o", "i"},
         "--product-version takes a version like 1.2.3.4 (up to four numbers of 0 to 65535)"},
        {{"--product-version", "v1", "o", "i"},
         "--product-version takes a version like 1.2.3.4 (up to four numbers of 0 to 65535)"},
        {{"--product-version", "", "o", "i"},
         "--product-version takes a version like 1.2.3.4 (up to four numbers of 0 to 65535)"},
        {{"--temp-folder", "--destination", "temp", "o", "i"},
         "--temp-folder and --destination exclude each other"},
        {{"--run-system", "o", "i"}, "--run-system needs --run with the system program's name"},
        {{"--run", "C:\\Tools\\setup.exe", "o", "i"}, ABSOLUTE_RUN},
        {{"--run", "\\\\server\\setup.exe /S", "o", "i"}, ABSOLUTE_RUN},
        {{"--run", "\"D:\\my setup.exe\" /S", "o", "i"}, ABSOLUTE_RUN},
        {{"--run", "/setup.exe", "o", "i"}, ABSOLUTE_RUN},
        {{"--run", " setup.exe", "o", "i"}, "--run must start with the program's name"},
        {{"--run", "C:\\Windows\\System32\\msiexec.exe /i x.msi", "--run-system", "o", "i"},
         NOT_A_SYSTEM_NAME},
        {{"--run", "..\\cmd /c x.bat", "--run-system", "o", "i"}, NOT_A_SYSTEM_NAME},
        {{"--run", "sub/tool.exe", "--run-system", "o", "i"}, NOT_A_SYSTEM_NAME},
        {{"--threads", "0", "o", "i"}, "--threads takes a number from 1 to 64: 0"},
        {{"--threads", "65", "o", "i"}, "--threads takes a number from 1 to 64: 65"},
        {{"--threads", "004", "o", "i"}, "--threads takes a number from 1 to 64: 004"},
        {{"--threads", "two", "o", "i"}, "--threads takes a number from 1 to 64: two"},
        {{"--threads", "-1", "o", "i"}, "--threads takes a number from 1 to 64: -1"},
        {{"--wait=yes", "o", "i"}, "unknown option --wait=yes (see --help)"},
        {{"--wait", "--no-run", "o", "i"},
         "--wait and --no-run exclude each other: there is no command to wait for"},
        {{"--overwrite", "newer", "o", "i"}, "--overwrite takes never, always, older or ask"},
        {{"--overwrite", "", "o", "i"}, "--overwrite takes never, always, older or ask"},
    };
    for (const auto& c : cases) {
        // Both sides are values describing a failure, so the row checks the exception's type,
        // UsageError, together with its text. The lambda borrows c by reference, which is valid
        // for this round of the loop.
        EXPECT_EQ(testsupport::failureOf([&] { parseCommandLine(c.arguments); }),
                  testsupport::failure<UsageError>(c.message));
    }
}

}  // namespace
}  // namespace builder
