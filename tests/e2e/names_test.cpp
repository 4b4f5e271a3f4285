// Names beyond ASCII on the real stub under Wine, run quietly ("-q"): the table of writers'
// forms and scripts comes out with the names the host build gives (Wine shows them on the
// Unix side as UTF-8), into a destination with letters of any script, from which the RUN
// command starts a program with such a name and arguments.
#include <gtest/gtest.h>

#include <map>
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

}  // namespace
