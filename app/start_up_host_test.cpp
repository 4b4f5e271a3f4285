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

#include "errors/corvalt5_exception.h"
#include "platform/posix/resource_table.h"
#include "platform/win32.h"
#include "tests/support/test_scripted_engine.h"
#include "tests/support/test_support.h"

namespace {

class DefaultDestination : public testing::Test {
protected:
    void SetUp() override {
        standin::clearResources();
        setenv("WINDIR", "/windows", 1);
        setenv("TMPDIR", "/var/tmp/zipsfx/", 1);
    }
    void TearDown() override {
        standin::clearResources();
        unsetenv("WINDIR");
        unsetenv("TMPDIR");
    }
    static std::string currentFolder() {
        return testsupport::systemPath(std::filesystem::current_path());
    }
};

struct DestinationCase {
    const char* description;
    std::string resource;
    std::optional<std::string> expected;  // nothing: the current folder
};

const DestinationCase DESTINATION_CASES[] = {
    {"type 0 is the current folder", std::string(1, '\0'), std::nullopt},
    {"type 1 is the Windows folder", "\x01", "\\windows"},
    {"type 2 is the system folder", "\x02", "\\windows\\system32"},
    {"type 3 is the temporary folder without its trailing backslash", "\x03",
     "\\var\\tmp\\zipsfx"},
    {"type 4 is the literal path", std::string("\x04" "C:\\setup files\0ignored", 24),
     "C:\\setup files"},
    {"type 4 drive root becomes drive-relative", std::string("\x04" "C:\\\0", 5), "C:"},
    {"type 4 keeps only the first 259 bytes", "\x04" + std::string(300, 'p') + '\0',
     std::string(259, 'p')},
    {"type 4 without a terminator ends with the resource", "\x04" "D:\\x", "D:\\x"},
    {"type 4 with an empty path", std::string("\x04\0", 2), ""},
    {"unknown type is the current folder", "\x09" "C:\\no", std::nullopt},
    {"empty resource is the current folder", "", std::nullopt},
};

TEST_F(DefaultDestination, FirstByteSelectsTheFolder) {
    for (const DestinationCase& c : DESTINATION_CASES) {
        standin::setResource(RT_RCDATA, "DESTINATION", c.resource);
        EXPECT_EQ(app::defaultDestination(), c.expected.value_or(currentFolder())) << c.description;
    }
}

TEST_F(DefaultDestination, MissingResourceOrFailingFolderQueryKeepsTheCurrentFolder) {
    EXPECT_EQ(app::defaultDestination(), currentFolder());
    unsetenv("WINDIR");
    standin::setResource(RT_RCDATA, "DESTINATION", "\x01");
    EXPECT_EQ(app::defaultDestination(), currentFolder());
}

}  // namespace

namespace {

// The whole entry steps in quiet mode against a scripted engine: exit codes, the message box
// text (the stand-in prints it to standard error) and the run-after command.
class QuietRun : public testing::Test {
protected:
    void SetUp() override { standin::clearResources(); }
    void TearDown() override { standin::clearResources(); }

    int run(std::function<void()> failure) {
        apptest::ScriptedEngine engine;
        engine.failure = std::move(failure);
        testing::internal::CaptureStderr();
        int code = app::runSelfExtractor(engine, "-q");
        shown = testing::internal::GetCapturedStderr();
        return code;
    }

    std::string shown;
};

struct OutcomeCase {
    const char* description;
    std::function<void()> failure;
    int exitCode;
    std::string shown;
};

const OutcomeCase OUTCOME_CASES[] = {
    {"success", nullptr, 0, ""},
    {"stop request is silent", [] { throw corvalt5::exception::Evacuation(); }, 1, ""},
    {"family member is shown", [] { throw corvalt5::exception::BadData("CRC mismatch in zip reader; data is invalid"); },
     2, "Self-extracting archive: Bad data exception: CRC mismatch in zip reader; data is invalid.\n"},
    {"root class keeps its own kind", [] { throw generic::exception("failed to convert FAT time to local time", "FAT time"); },
     2, "Self-extracting archive: FAT time exception: failed to convert FAT time to local time.\n"},
    {"foreign exception is silent", [] { throw std::runtime_error("not ours"); }, 3, ""},
    {"anything thrown is silent", [] { throw 7; }, 3, ""},
};

TEST_F(QuietRun, EveryOutcomeHasItsExitCode) {
    for (const OutcomeCase& c : OUTCOME_CASES) {
        EXPECT_EQ(run(c.failure), c.exitCode) << c.description;
        EXPECT_EQ(shown, c.shown) << c.description;
    }
}

TEST_F(QuietRun, RunAfterCommandStartsFromADestinationWithBlanks) {
    testsupport::TempDir dir;
    std::filesystem::path folder = dir.native() / "dest with spaces";
    std::filesystem::create_directory(folder);
    testsupport::writeFile(folder / "run me.sh",
                           "#!/bin/sh\necho \"$@\" > \"$(dirname \"$0\")/ran.tmp\"\n"
                           "mv \"$(dirname \"$0\")/ran.tmp\" \"$(dirname \"$0\")/ran.txt\"\n");
    std::filesystem::permissions(folder / "run me.sh", std::filesystem::perms::owner_all);
    standin::setResource(RT_RCDATA, "DESTINATION", "\x04" + testsupport::systemPath(folder) + '\0');
    standin::setResource(RT_RCDATA, "RUN", std::string("\"run me.sh\" one  two\0", 21));

    ASSERT_EQ(run(nullptr), 0);
    // The command runs on its own; wait for its answer file.
    for (int i = 0; i < 200 && !std::filesystem::exists(folder / "ran.txt"); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ASSERT_TRUE(std::filesystem::exists(folder / "ran.txt"));
    EXPECT_EQ(testsupport::readFile(folder / "ran.txt"), "one two\n");
}

}  // namespace
