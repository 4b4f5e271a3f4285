// The default destination from the DESTINATION resource, on the host build, where the tests
// can fill the program's resources. The Windows and system folders of the stand-in come from
// WINDIR; the temporary folder from TMPDIR.
#include "app/start_up.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <stdexcept>
#include <thread>
#include <filesystem>
#include <optional>
#include <string>

#include "app/error_message.h"
#include "errors/corvalt5_exception.h"
#include "io/path.h"
#include "platform/posix/resource_table.h"
#include "platform/win32.h"
#include "tests/support/test_failures.h"
#include "tests/support/test_scripted_engine.h"
#include "tests/support/test_support.h"

namespace {

// Each test starts and ends with an empty resource table, so a DESTINATION set by one test cannot
// decide the answer in the next. The folder variables belong to the whole process, so TearDown
// takes them out again.
class DefaultDestination : public testing::Test {
protected:
    void SetUp() override {
        standin::clearResources();
        setenv("WINDIR", "/windows", 1);
        // The trailing slash is deliberate: the type 3 case expects \var\tmp\zipsfx, so it passes
        // only if the separator at the end is cut off.
        setenv("TMPDIR", "/var/tmp/zipsfx/", 1);
    }
    void TearDown() override {
        standin::clearResources();
        unsetenv("WINDIR");
        unsetenv("TMPDIR");
    }
    // Goes through systemPath so that the host's path gets the same backslash spelling as the
    // answer it is compared with.
    static std::string currentFolder() {
        return testsupport::systemPath(std::filesystem::current_path());
    }
};

struct DestinationCase {
    const char* description;
    // Raw bytes of the resource: the first selects the kind of folder, and for type 4 the rest is
    // the path. A std::string can hold zero bytes inside, which several cases need.
    std::string resource;
    // An empty string is a different expectation from nothing: type 4 with an empty path must give
    // "", not the current folder.
    std::optional<std::string> expected;  // nothing: the current folder
};

// A hex escape takes in every hex digit that follows, so "\x04" is a literal of its own wherever
// the path begins with C or D. Cases with a zero byte inside pass a length, because construction
// from a plain literal stops at the first zero. In the literal path case, 24 is 1 type byte, 14 of
// path, the zero, 7 of "ignored" and the literal's own terminator; only the 14 may come back.
const DestinationCase DESTINATION_CASES[] = {
    {"type 0 is the current folder", std::string(1, '\0'), std::nullopt},
    {"type 1 is the Windows folder", "\x01", "\\windows"},
    {"type 2 is the system folder", "\x02", "\\windows\\system32"},
    {"type 3 is the temporary folder without its trailing backslash", "\x03", "\\var\\tmp\\zipsfx"},
    {"type 4 is the literal path",
     std::string("\x04"
                 "C:\\setup files\0ignored",
                 24),
     "C:\\setup files"},
    {"type 4 drive root keeps its backslash",
     std::string("\x04"
                 "C:\\\0",
                 5),
     "C:\\"},
    {"type 4 share root keeps its backslash", "\x04\\\\server\\share\\", "\\\\server\\share\\"},
    {"type 4 root of the current drive keeps its backslash", "\x04\\", "\\"},
    {"type 4 folder of a drive root loses its backslash",
     "\x04"
     "C:\\setup\\",
     "C:\\setup"},
    {"type 4 folder of a share loses its backslash", "\x04\\\\server\\share\\setup\\",
     "\\\\server\\share\\setup"},
    {"type 4 keeps a path beyond the classic 259 whole", "\x04" + std::string(300, 'p') + '\0',
     std::string(300, 'p')},
    {"type 4 keeps only the limit of output paths",
     "\x04" + std::string(io::Path::MAX_OUTPUT_PATH + 40, 'p') + '\0',
     std::string(io::Path::MAX_OUTPUT_PATH, 'p')},
    {"type 4 without a terminator ends with the resource",
     "\x04"
     "D:\\x",
     "D:\\x"},
    {"type 4 with an empty path", std::string("\x04\0", 2), ""},
    {"unknown type is the current folder",
     "\x09"
     "C:\\no",
     std::nullopt},
    {"empty resource is the current folder", "", std::nullopt},
};

TEST_F(DefaultDestination, FirstByteSelectsTheFolder) {
    for (const DestinationCase& c : DESTINATION_CASES) {
        // Every pass sets the same resource name again, so each case relies on the new bytes
        // taking the place of the previous ones.
        standin::setResource(RT_RCDATA, "DESTINATION", c.resource);
        EXPECT_EQ(app::defaultDestination(), c.expected.value_or(currentFolder())) << c.description;
    }
}

// Two ways to the same fallback: first no resource exists, because SetUp emptied the table; then
// type 1 asks for the Windows folder while WINDIR is gone. TearDown's second unsetenv of WINDIR
// does no harm, since removing an absent variable succeeds.
TEST_F(DefaultDestination, MissingResourceOrFailingFolderQueryKeepsTheCurrentFolder) {
    EXPECT_EQ(app::defaultDestination(), currentFolder());
    unsetenv("WINDIR");
    standin::setResource(RT_RCDATA, "DESTINATION", "\x01");
    EXPECT_EQ(app::defaultDestination(), currentFolder());
}

// With the expansion asked for, every reference must stand for a value; the failure names the
// first that does not. A percent sign that opens no pair stays as written.
TEST_F(DefaultDestination, ReferencesThatExpandToNothingAreRefused) {
    setenv("ZIPSFX_TEST_HOME", "/home/user", 1);
    setenv("ZIPSFX_TEST_EMPTY", "", 1);
    unsetenv("ZIPSFX_TEST_UNSET");
    const struct {
        const char* path;
        std::string expected;  // the folder, or the failure's message
        bool refused;
    } cases[] = {
        {"%ZIPSFX_TEST_HOME%\\Tool", "/home/user\\Tool", false},
        {"C:\\100% done", "C:\\100% done", false},
        {"C:\\%%ZIPSFX_TEST_HOME%", "C:\\%/home/user", false},
        {"%ZIPSFX_TEST_EMPTY%\\Tool",
         std::string(app::DESTINATION_VARIABLE_EMPTY) + "%ZIPSFX_TEST_EMPTY%", true},
        {"%ZIPSFX_TEST_UNSET%\\Tool",
         std::string(app::DESTINATION_VARIABLE_NOT_SET) + "%ZIPSFX_TEST_UNSET%", true},
        {"%ZIPSFX_TEST_HOME%\\%ZIPSFX_TEST_UNSET%\\%ZIPSFX_TEST_EMPTY%",
         std::string(app::DESTINATION_VARIABLE_NOT_SET) + "%ZIPSFX_TEST_UNSET%", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        standin::setResource(RT_RCDATA, "DESTINATION", std::string("\x04") + c.path + '\0');
        // Without the expansion the path is taken as written, references and all.
        EXPECT_EQ(app::defaultDestination(false), c.path);
        if (c.refused) {
            const testsupport::Failure failure =
                testsupport::failureOf([] { app::defaultDestination(true); });
            EXPECT_EQ(failure.kind, app::DESTINATION_KIND) << failure;
            EXPECT_EQ(failure.message, c.expected) << failure;
        } else {
            EXPECT_EQ(app::defaultDestination(true), c.expected);
        }
    }
    unsetenv("ZIPSFX_TEST_HOME");
    unsetenv("ZIPSFX_TEST_EMPTY");
}

}  // namespace

namespace {

// The whole entry steps in quiet mode against a scripted engine: exit codes, the message box
// text (the stand-in prints it to standard error) and the run-after command: which file it
// starts, with what, from where, and what it says when it cannot.
class QuietRun : public testing::Test {
protected:
    // A RUN or DESTINATION text left over from another test would make the next run start a
    // program or write elsewhere, so the table is emptied on both sides.
    void SetUp() override { standin::clearResources(); }
    void TearDown() override { standin::clearResources(); }

    // Uses a new engine for each run, so nothing scripted for one case reaches the next. The
    // optional prepare step is called after the failure is set and before the run; it is tested
    // first because calling an empty std::function throws. The exit code is returned and the
    // captured text is left in shown.
    int run(std::function<void()> failure,
            std::function<void(apptest::ScriptedEngine&)> prepare = nullptr) {
        apptest::ScriptedEngine engine;
        engine.failure = std::move(failure);
        if (prepare) prepare(engine);
        testing::internal::CaptureStderr();
        int code = app::runSelfExtractor(engine, "-q");
        shown = testing::internal::GetCapturedStderr();
        return code;
    }

    // A run into `folder` with the RUN text `runText` in which the engine reports the archive's
    // `listed` file written as folder/`written`, or, when `renamed` is given, renamed to
    // folder/`renamed` on creation. The engine writes nothing: the test puts the files there.
    int runWriting(const std::filesystem::path& folder, const std::string& runText,
                   const std::string& listed, const std::string& written,
                   const std::string& renamed = std::string()) {
        // Builds a type 4 resource: the byte 4, the folder's path and a closing zero, which is
        // appended as a character because a zero inside a literal would be lost.
        standin::setResource(RT_RCDATA, "DESTINATION",
                             "\x04" + testsupport::systemPath(folder) + '\0');
        standin::setResource(RT_RCDATA, "RUN", runText + '\0');
        // The lambda captures the parameters by reference, which holds because run calls it before
        // runWriting returns.
        return run(nullptr, [&](apptest::ScriptedEngine& engine) {
            engine.listedName = listed;
            engine.outputPath = testsupport::systemPath(folder / written);
            if (!renamed.empty()) engine.renamedTo = testsupport::systemPath(folder / renamed);
        });
    }

    // Standard error of the latest run. Each call of run replaces it, so read it before starting
    // another.
    std::string shown;
};

struct OutcomeCase {
    const char* description;
    std::function<void()> failure;
    int exitCode;
    std::string shown;
};

// Exit codes by outcome: 0 for success, 1 for a stop request, 2 for an error that is shown, 3 for
// anything outside the program's own exceptions. Shown text has the caption, the advice, a blank
// line, then kind, " exception: ", message and a period. The thrown 7 has no exception type at
// all, so only a catch-all can turn it into 3.
const OutcomeCase OUTCOME_CASES[] = {
    {"success", nullptr, 0, ""},
    {"stop request is silent", [] { throw corvalt5::exception::Evacuation(); }, 1, ""},
    {"family member is shown",
     [] { throw corvalt5::exception::BadData("CRC mismatch in zip reader; data is invalid"); }, 2,
     std::string("Self-extracting archive: ") + app::ADVICE_DAMAGED +
         "\n\nBad data exception: CRC mismatch in zip reader; data is invalid.\n"},
    {"root class keeps its own kind",
     [] { throw generic::exception("failed to convert FAT time to local time", "FAT time"); }, 2,
     std::string("Self-extracting archive: ") + app::ADVICE_DAMAGED +
         "\n\nFAT time exception: failed to convert FAT time to local time.\n"},
    {"foreign exception is silent", [] { throw std::runtime_error("not ours"); }, 3, ""},
    {"anything thrown is silent", [] { throw 7; }, 3, ""},
};

TEST_F(QuietRun, EveryOutcomeHasItsExitCode) {
    for (const OutcomeCase& c : OUTCOME_CASES) {
        EXPECT_EQ(run(c.failure), c.exitCode) << c.description;
        EXPECT_EQ(shown, c.shown) << c.description;
    }
}

// The message box takes the archive's title when it has one; an empty one is none.
TEST_F(QuietRun, MessageBoxTakesTheArchivesTitle) {
    const struct {
        std::optional<std::string> title;
        const char* caption;
    } cases[] = {
        {std::nullopt, "Self-extracting archive"},
        {std::string("Tools \xe2\x80\x94 setup\0ignored", 20), "Tools \xe2\x80\x94 setup"},
        {std::string(1, '\0'), "Self-extracting archive"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.caption);
        standin::clearResources();
        if (c.title) standin::setResource(RT_RCDATA, "TITLE", *c.title);
        EXPECT_EQ(run([] { throw generic::exception("broken", "Input"); }), 2);
        EXPECT_EQ(shown.substr(0, shown.find(": ")), c.caption) << shown;
    }
}

// A destination whose variable is not set ends the run with exit 2 and says which.
TEST_F(QuietRun, DestinationVariableThatIsNotSetEndsWithExit2) {
    unsetenv("ZIPSFX_TEST_UNSET");
    standin::setResource(RT_RCDATA, "DESTINATION", std::string("\x04%ZIPSFX_TEST_UNSET%\0", 21));
    standin::setResource(RT_RCDATA, "INSTALLER", "\x10");
    EXPECT_EQ(run(nullptr), 2);
    EXPECT_EQ(shown, std::string("Self-extracting archive: ") + app::ADVICE_OTHER +
                         "\n\nDestination exception: " + app::DESTINATION_VARIABLE_NOT_SET +
                         "%ZIPSFX_TEST_UNSET%.\n");
}

// A script that notes its own name, its arguments and its current folder in ran.txt beside
// itself.
void writeNotingScript(const std::filesystem::path& path) {
    // The answer is written to ran.tmp and then renamed within the same folder, so a reader that
    // sees ran.txt sees the complete line. "$*" joins the arguments with single blanks.
    testsupport::writeFile(path,
                           "#!/bin/sh\nhere=\"$(dirname \"$0\")\"\n"
                           "echo \"$(basename \"$0\") $* in $(pwd)\" > \"$here/ran.tmp\"\n"
                           "mv \"$here/ran.tmp\" \"$here/ran.txt\"\n");
    std::filesystem::permissions(path, std::filesystem::perms::owner_all);
}

// The answer of a started script, or nothing when none came within ten seconds.
std::optional<std::string> scriptAnswer(const std::filesystem::path& folder) {
    // 200 waits of 50 ms make the ten seconds. The started script runs on its own after the run
    // has returned, hence the polling.
    for (int i = 0; i < 200 && !std::filesystem::exists(folder / "ran.txt"); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    // The loop also ends when its count is used up, so the file is looked for once more.
    if (!std::filesystem::exists(folder / "ran.txt")) return std::nullopt;
    return testsupport::readFile(folder / "ran.txt");
}

TEST_F(QuietRun, RunAfterCommandStartsTheWrittenFileInTheDestination) {
    testsupport::TempDir dir;
    const std::filesystem::path folder = dir.native() / "dest with spaces";
    std::filesystem::create_directory(folder);
    writeNotingScript(folder / "run me.sh");
    // An ASSERT, because after a failed start scriptAnswer would only wait out its ten seconds.
    // The two blanks between the arguments come back as one through the script's "$*".
    ASSERT_EQ(runWriting(folder, "run me.sh one  two", "run me.sh", "run me.sh"), 0);
    EXPECT_EQ(shown, "");
    EXPECT_EQ(scriptAnswer(folder), "run me.sh one two in " + folder.string() + "\n");
}

TEST_F(QuietRun, RunAfterCommandFollowsARenameAndNeverStartsAFileThatWasThereBefore) {
    testsupport::TempDir dir;
    const std::filesystem::path folder = dir.native() / "downloads";
    std::filesystem::create_directory(folder);
    writeNotingScript(folder / "setup.sh");    // there before the run
    writeNotingScript(folder / "setup_1.sh");  // what the run wrote
    ASSERT_EQ(runWriting(folder, "setup.sh", "setup.sh", "setup.sh", "setup_1.sh"), 0);
    // Two blanks before "in": without arguments "$*" is empty and the blanks on both sides of it
    // remain.
    EXPECT_EQ(scriptAnswer(folder), "setup_1.sh  in " + folder.string() + "\n");

    // Removes the first run's answer, so that a ran.txt found at the end could only come from the
    // second run.
    std::filesystem::remove(folder / "ran.txt");
    // setup.sh is still in the folder and executable, but this run reports only readme.txt as
    // written, so the command must be refused.
    EXPECT_EQ(runWriting(folder, "setup.sh", "readme.txt", "readme.txt"), 2);
    EXPECT_EQ(shown, std::string("Self-extracting archive: ") + app::ADVICE_RUN_AFTER +
                         "\n\nRun-after command exception: the program to run was "
                         "not extracted by this archive: setup.sh.\n");
    EXPECT_FALSE(std::filesystem::exists(folder / "ran.txt"));
}

TEST_F(QuietRun, RunAfterCommandThatCannotStartEndsWithExit2AndItsMessage) {
    testsupport::TempDir dir;
    const std::filesystem::path folder = dir.native() / "dest";
    std::filesystem::create_directory(folder);
    // Nothing gives this file the execute permission that writeNotingScript sets, so it passes the
    // check for written files and fails only when started, with access denied, system error 5.
    testsupport::writeFile(folder / "readme.txt", "not a program");
    EXPECT_EQ(runWriting(folder, "readme.txt", "readme.txt", "readme.txt"), 2);
    EXPECT_EQ(shown, std::string("Self-extracting archive: ") + app::ADVICE_RUN_AFTER +
                         "\n\nRun-after command exception: cannot start " +
                         testsupport::systemPath(folder / "readme.txt") + ".\n\n" +
                         app::systemErrorText(ERROR_ACCESS_DENIED) + " (system error 5)\n");
}

}  // namespace
