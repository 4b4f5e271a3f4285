// Names beyond ASCII on the real stub under Wine, run quietly ("-q"): the table of writers'
// forms and scripts comes out with the names the host build gives (Wine shows them on the
// Unix side as UTF-8), into a destination with letters of any script, from which the RUN
// command starts a program with such a name and arguments; and names without the UTF-8 mark
// in the OEM code page of a Japanese system.
#include <gtest/gtest.h>
#include <windows.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "app/resource_ids.h"
#include "tests/support/test_name_table.h"
#include "tests/support/test_zip_builder.h"
#include "tests/e2e/e2e_support.h"
#include "tests/support/test_support.h"

namespace {

namespace fs = std::filesystem;

const std::string CZECH_FOLDER = u8"Výstup Žluťoučký";
const std::string JAPANESE_FOLDER = u8"日本語 😀";

TEST(QuietNames, EachWritersFormComesOutAsMeant) {
    testsupport::TempDir temp;
    const fs::path out = temp.native() / "out";
    fs::create_directories(out);
    const fs::path executable = temp.native() / "sfx.exe";
    e2e::makeMarkedExecutable(executable, testnames::namesArchive(),
                              {e2e::destinationResource(4, out.u8string()), std::nullopt});
    ASSERT_EQ(e2e::runProgram(executable, "-q", temp.native()), 0);
    std::map<std::string, std::string> files;
    for (const auto& [name, state] : e2e::readTree(out))
        if (name.back() != '/') files[name] = state.bytes;
    EXPECT_EQ(testnames::problemsWith(files), std::vector<std::string>());
}

// Names as Windows takes them: a folder that meets a file of its name but for letter case (a
// Gradle jar's META-INF/LICENSE, then META-INF/license/), with a folder entry and without; a
// name ending in a backslash; the root listed as "./"; trailing dots and blanks, in a short
// path and in one beyond the classic limit, which the calls take as given.
TEST(QuietNames, NamesComeOutAsWindowsTakesThem) {
    std::string deep;
    for (int level = 0; level < 3; ++level) deep += std::string(100, 'l') + "/";
    const std::vector<testzip::Entry> entries = {
        {"META-INF/", ""},
        {"META-INF/LICENSE", "license"},
        {"META-INF/license/", ""},
        {"META-INF/license/LICENSE.txt", "inner"},
        {"META-INF/license/sub/x.txt", "x"},
        {"B/README", "readme"},
        {"B/readme/y.txt", "y"},
        {"d\\e\\", ""},
        {"./", ""},
        {"q/.. /x.txt", "q"},
        {"a./b .txt", "b"},
        {"c /d.", "d"},
        {deep + "q/.. /x.txt", "deep q"},
        {deep + "a./b .txt", "deep b"},
    };
    std::map<std::string, std::string> expected = {
        {"META-INF/LICENSE", "license"},
        {"META-INF/license_1/LICENSE.txt", "inner"},
        {"META-INF/license_1/sub/x.txt", "x"},
        {"B/README", "readme"},
        {"B/readme_1/y.txt", "y"},
        {"q/x.txt", "q"},
        {"a/b .txt", "b"},
        {"c/d", "d"},
        {deep + "q/x.txt", "deep q"},
        {deep + "a/b .txt", "deep b"},
    };
    for (const char* folder : {"META-INF/", "META-INF/license_1/", "META-INF/license_1/sub/", "B/",
                               "B/readme_1/", "d/", "d/e/", "q/", "a/", "c/"})
        expected[folder] = "";
    std::string folder;
    for (int level = 0; level < 3; ++level) expected[folder += std::string(100, 'l') + "/"] = "";
    expected[deep + "q/"] = "";
    expected[deep + "a/"] = "";

    testsupport::TempDir temp;
    const fs::path out = temp.native() / "out";
    fs::create_directories(out);
    const fs::path executable = temp.native() / "sfx.exe";
    e2e::makeMarkedExecutable(executable, testzip::build(entries),
                              {e2e::destinationResource(4, out.u8string()), std::nullopt});
    ASSERT_EQ(e2e::runProgram(executable, "-q", temp.native()), 0);
    std::map<std::string, std::string> tree;
    for (const auto& [name, state] : e2e::readTree(out)) tree[name] = state.bytes;
    EXPECT_EQ(tree, expected);
}

// The destination comes from the DESTINATION resource as UTF-8, names a folder not made yet,
// and holds Czech letters, Japanese and an emoji; the RUN text names the program in Czech.
TEST(QuietNames, DestinationAndRunCommandWithAnyLetters) {
    testsupport::TempDir temp;
    const fs::path destination =
        temp.native() / fs::u8path(CZECH_FOLDER) / fs::u8path(JAPANESE_FOLDER);
    const std::string program = u8"Instalační program.exe";
    const fs::path executable = temp.native() / "sfx.exe";
    e2e::makeMarkedExecutable(
        executable,
        testzip::build({
            {program, testsupport::readFile(e2e::runTargetPath()), 0, testnames::UTF8},
            {u8"čtěte mě.txt", "read me", 0, testnames::UTF8},
        }),
        {e2e::destinationResource(4, destination.u8string()),
         e2e::runResource(program + u8" /jazyk=čeština")});
    ASSERT_EQ(e2e::runProgram(executable, "-q", temp.native()), 0);
    EXPECT_EQ(testsupport::readFile(destination / fs::u8path(u8"čtěte mě.txt")), "read me");
    ASSERT_TRUE(e2e::waitForFile(destination / "ran.txt", 60)) << "the RUN command did not start";
    EXPECT_EQ(testsupport::readFile(destination / "ran.txt"),
              "\"" + (destination / fs::u8path(program)).u8string() + u8"\" /jazyk=čeština");
    EXPECT_EQ(testsupport::readFile(destination / "cwd.txt"), destination.u8string());
}

// Without a DESTINATION resource the current folder is the destination: its name comes from
// the folder query in UTF-16 and is used whole.
TEST(QuietNames, CurrentFolderWithAnyLettersIsTheDestination) {
    testsupport::TempDir temp;
    const fs::path current = temp.native() / fs::u8path(JAPANESE_FOLDER);
    fs::create_directories(current);
    const fs::path executable = temp.native() / "sfx.exe";
    e2e::makeMarkedExecutable(executable,
                              testzip::build({{u8"Привет.txt", "hello", 0, testnames::UTF8}}));
    ASSERT_EQ(e2e::runProgram(executable, "-q", current), 0);
    EXPECT_EQ(testsupport::readFile(current / fs::u8path(u8"Привет.txt")), "hello");
}

// A folder given with -d on the command line keeps its letters: the stub reads its command
// line in UTF-16.
TEST(QuietNames, DestinationSwitchWithAnyLetters) {
    testsupport::TempDir temp;
    const fs::path destination = temp.native() / fs::u8path(CZECH_FOLDER);
    const fs::path executable = temp.native() / "sfx.exe";
    e2e::makeMarkedExecutable(executable,
                              testzip::build({{u8"Привет.txt", "hello", 0, testnames::UTF8}}), {},
                              std::string(1, static_cast<char>(INSTALLER_SWITCHES)));
    ASSERT_EQ(
        e2e::runProgram(executable, "-q -d \"" + destination.u8string() + "\"", temp.native()), 0);
    EXPECT_EQ(testsupport::readFile(destination / fs::u8path(u8"Привет.txt")), "hello");
}

// The Unix path of a path Wine shows, or nothing outside Wine.
std::optional<std::string> unixPathOf(const fs::path& path) {
    using UnixName = char*(CDECL*)(LPCWSTR);
    const auto toUnix = reinterpret_cast<UnixName>(reinterpret_cast<void*>(
        GetProcAddress(GetModuleHandleA("kernel32.dll"), "wine_get_unix_file_name")));
    if (toUnix == nullptr) return std::nullopt;
    char* name = toUnix(fs::absolute(path).wstring().c_str());
    if (name == nullptr) return std::nullopt;
    std::string result(name);
    HeapFree(GetProcessHeap(), 0, name);
    return result;
}

// What a program started in a locale gave: its exit code and output, and the locale's
// character set on the Unix side ("UTF-8" when the locale is there).
struct LocaleRun {
    e2e::Outcome outcome;
    std::string characterSet;
};

// Runs a Windows program as a new Wine process in the UTF-8 locale of `language` (such as
// "ja_JP"), in `folder`. Wine takes its code pages from the locale of the Unix process it
// starts in, and a program started from a Wine process keeps its parent's, so the program is
// started through the Unix shell. Without the locale itself Wine would still take the code
// pages from the name but write file names in ASCII: the locale is built into `folder` from
// the definitions of Debian's locales package, so that none need be generated on the machine.
// The shell's process cannot be waited for from here: the script notes the exit code in a file
// when the program has ended. Nothing when that cannot be done here (not under Wine).
// `arguments` are passed as the shell splits them.
// The script behind runInLocale: arguments folder, language, program, the program's arguments.
// LOCPATH is a list split at colons: the folder's physical path has none (Wine's drive
// links, such as dosdevices/c:, do).
const char* const IN_LOCALE_SCRIPT = R"(cd "$1" || exit 1
name="$2.UTF-8"
[ -d "locales/$name" ] || { mkdir -p locales && localedef -i "$2" -f UTF-8 "locales/$name"; } >/dev/null 2>&1
[ -d "locales/$name" ] && export LOCPATH="$(pwd -P)/locales"
export LC_ALL="$name" LANG="$name"
locale charmap >in-locale.charset 2>/dev/null
program="$3"
shift 3
wine "$program" "$@" >in-locale.out 2>&1
echo $? >in-locale.part
mv in-locale.part in-locale.done
)";

std::optional<LocaleRun> runInLocale(const std::string& language, const fs::path& program,
                                     const std::string& arguments, const fs::path& folder) {
    const fs::path script = folder / "in-locale.sh";
    testsupport::writeFile(script, IN_LOCALE_SCRIPT);
    const auto unixScript = unixPathOf(script);
    const auto unixFolder = unixPathOf(folder);
    const auto unixProgram = unixPathOf(program);
    if (!unixScript || !unixFolder || !unixProgram) return std::nullopt;
    const fs::path done = folder / "in-locale.done";
    fs::remove(done);
    std::string commandLine = "/bin/sh \"" + *unixScript + "\" \"" + *unixFolder + "\" " +
                              language + " \"" + *unixProgram + "\" " + arguments;
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (!CreateProcessA(nullptr, &commandLine[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                        &startup, &process)) {
        ADD_FAILURE() << "cannot start " << commandLine;
        return std::nullopt;
    }
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    if (!e2e::waitForFile(done, 300)) {
        ADD_FAILURE() << program << " did not end in " << language;
        return std::nullopt;
    }
    std::string characterSet = testsupport::readFile(folder / "in-locale.charset");
    while (!characterSet.empty() && characterSet.back() == '\n') characterSet.pop_back();
    return LocaleRun{
        {std::stoi(testsupport::readFile(done)), testsupport::readFile(folder / "in-locale.out")},
        characterSet};
}

// Names without the UTF-8 mark are read in the system's OEM code page, as Windows' own tools
// read them: Shift-JIS (932) on a Japanese system. Bytes that are no Shift-JIS, and names
// under a UTF-8 mark that are no UTF-8, keep code page 437.
TEST(QuietNames, NamesWithoutTheUtf8MarkAreReadInTheOemCodePage) {
    testsupport::TempDir temp;
    const auto probe =
        runInLocale("ja_JP", e2e::fromUnix(ZIPSFX_E2E_CODE_PAGE_PROBE), "", temp.native());
    if (!probe) GTEST_SKIP() << "not under Wine: no Unix locale to start a program in";
    if (probe->characterSet != "UTF-8")
        GTEST_SKIP() << "no ja_JP.UTF-8 locale (Debian's locales package has its definition; "
                        "scripts/setup installs it): Wine would write the names in ASCII";
    if (probe->outcome.errorOutput.rfind("932", 0) != 0)
        GTEST_SKIP() << "Wine in ja_JP.UTF-8 gives OEM code page " << probe->outcome.errorOutput
                     << " instead of 932 (Japanese): cannot test Shift-JIS names";
    const std::string shiftJis =
        "\x93\xFA\x96{\x8C\xEA\x82\xCC\x83"
        "e\x83L\x83X\x83g.txt";
    const struct {
        const char* description;
        std::string stored;
        std::uint16_t flags;
        std::string expected;
    } cases[] = {
        {"Shift-JIS without the mark", "a/" + shiftJis, 0, u8"a/日本語のテキスト.txt"},
        {"no Shift-JIS (0x82 before a blank): code page 437",
         "b/Caf\x82 cr\x8A"
         "me.txt",
         0, u8"b/Café crème.txt"},
        {"the UTF-8 mark over Shift-JIS: code page 437", "c/" + shiftJis, testnames::UTF8,
         u8"c/ô·û{îΩé╠âeâLâXâg.txt"},
        {"ASCII", "d/plain.txt", 0, "d/plain.txt"},
    };
    std::vector<testzip::Entry> entries;
    for (const auto& c : cases) entries.emplace_back(c.stored, c.description, 0, c.flags);
    const fs::path out = temp.native() / "out";
    const fs::path executable = temp.native() / "sfx.exe";
    e2e::makeMarkedExecutable(executable, testzip::build(entries),
                              {e2e::destinationResource(4, out.u8string()), std::nullopt});
    const auto run = runInLocale("ja_JP", executable, "-q", temp.native());
    ASSERT_TRUE(run);
    ASSERT_EQ(run->outcome.exitCode, 0) << run->outcome.errorOutput;
    std::map<std::string, std::string> files;
    for (const auto& [name, state] : e2e::readTree(out))
        if (name.back() != '/') files[name] = state.bytes;
    std::map<std::string, std::string> expected;
    for (const auto& c : cases) expected[c.expected] = c.description;
    EXPECT_EQ(files, expected);
}

}  // namespace
