// Faults of the surroundings that every build can show: a destination that is a file, a
// destination that may not be written (by its permissions where this process is bound by
// them, and on the host build also through the stand-in's denial hook, which root cannot
// escape), and Cancel at every single progress report of a multi-file archive through the
// shell's extraction run. In each case nothing half written may stay, and what was finished
// before stays complete.

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/extraction_run.h"
#include "app/progress_window.h"
#include "engine/engine.h"
#include "readers/format_readers.h"
#include "tests/hostile/extraction_sandbox.h"
#include "tests/hostile/test_fixtures.h"
#include "tests/support/test_support.h"
#include "tests/support/test_zip_builder.h"

#ifndef _WIN32
#include "platform/posix/faults.h"
#endif

namespace {

namespace fs = std::filesystem;

// Three files of several progress intervals (16,384 bytes) each; the middle one deflated.
std::vector<testzip::Entry> threeFiles() {
    return {testzip::Entry("a.bin", hostile::pattern(140000, 1)),
            testzip::Entry("b.bin", hostile::pattern(60000, 2), 8),
            testzip::Entry("c.bin", hostile::pattern(100000, 3))};
}

std::map<std::string, std::string> contentsOf(const std::vector<testzip::Entry>& entries) {
    std::map<std::string, std::string> contents;
    for (const testzip::Entry& entry : entries) contents[entry.name] = entry.data;
    return contents;
}

// Lists and extracts `archive` (a plain ZIP file) into `destination`.
hostile::Outcome extractPlain(const fs::path& archive, const std::string& destination,
                              std::uint64_t* finished = nullptr) {
    engine5::Engine engine(engine5::createFormatReader);
    hostile::FinishedFiles finishedFiles(engine);
    const hostile::Outcome outcome = hostile::runGuarded([&] {
        engine.open(testsupport::systemPath(archive));
        engine.destination.set(destination);
        engine.decode();
        engine.close();
    });
    if (finished != nullptr) *finished = finishedFiles.count();
    return outcome;
}

TEST(Destination, ThatIsAFileIsNeitherWrittenNorReplaced) {
    testsupport::TempDir dir;
    testsupport::writeFile(dir.native() / "archive.zip",
                           testzip::build({testzip::Entry("a.txt", "hello")}));
    testsupport::writeFile(dir.native() / "target", "a file, not a folder");

    const hostile::Outcome outcome = extractPlain(dir.native() / "archive.zip", dir.path("target"));
    // The file's parent folder is missing and cannot be made where the file stands.
    EXPECT_EQ(outcome.kind, "Output");
    EXPECT_EQ(outcome.message, "cannot create (directory) " + dir.path("target"));
    EXPECT_EQ(testsupport::readFile(dir.native() / "target"), "a file, not a folder");
    EXPECT_EQ(hostile::filesBeneath(dir.native()).size(), 2u);
}

// Links to nowhere in the destination, as an earlier extraction by another tool or an
// attacker with write access may have left them: the existence tests see nothing there, but
// the names are taken. Each file goes to a numbered variant, and nothing appears where the
// links point, beside the destination.
TEST(Destination, LinksInItAreTakenNamesAndNeverWrittenThrough) {
    testsupport::TempDir dir;
    const std::vector<testzip::Entry> entries = {
        testzip::Entry("a.txt", "first"), testzip::Entry("a.txt", "second"),
        testzip::Entry("sub/b.txt", "below", 8), testzip::Entry("c.txt", "third")};
    testsupport::writeFile(dir.native() / "archive.zip", testzip::build(entries));
    fs::create_directory(dir.native() / "out");
    for (const char* link : {"a.txt", "c.txt", "c_1.txt"})
        testsupport::makeSymlink(std::string("../escaped-") + link, dir.native() / "out" / link);

    std::uint64_t finished = 0;
    const hostile::Outcome outcome =
        extractPlain(dir.native() / "archive.zip", dir.path("out"), &finished);
    EXPECT_TRUE(outcome.extracted()) << outcome.describe();
    EXPECT_EQ(finished, entries.size());
    const std::map<std::string, std::string> expected = {{"out/a_1.txt", "first"},
                                                         {"out/a_2.txt", "second"},
                                                         {"out/sub/b.txt", "below"},
                                                         {"out/c_2.txt", "third"},
                                                         {"archive.zip", testzip::build(entries)}};
    EXPECT_EQ(hostile::treeOf(dir.native()), expected);
#ifndef _WIN32
    // Wine shows no link to nowhere at all; here they must still be the links they were.
    for (const char* link : {"a.txt", "c.txt", "c_1.txt"})
        EXPECT_TRUE(fs::is_symlink(dir.native() / "out" / link)) << link;
#endif
}

// Ways to make a folder that nothing may be created in. Each answers false when it cannot
// show that here.
bool lockByPermissions(const fs::path& folder) {
    fs::permissions(folder, fs::perms::owner_read | fs::perms::owner_exec);
    const fs::path probe = folder / "probe";
    const bool written = static_cast<bool>(std::ofstream(probe));
    if (written) {
        // This process may write there all the same (an administrator or root).
        fs::remove(probe);
        fs::permissions(folder, fs::perms::owner_all, fs::perm_options::add);
    }
    return !written;
}

#ifndef _WIN32
bool lockByStandIn(const fs::path& folder) {
    standin::denyWritesUnder(testsupport::systemPath(folder));
    return true;
}
#endif

struct Lock {
    const char* description;
    bool (*lock)(const fs::path& folder);
};

const Lock LOCKS[] = {
    {"folder permissions", lockByPermissions},
#ifndef _WIN32
    {"the stand-in's denial hook", lockByStandIn},
#endif
};

TEST(Destination, WithoutWritePermissionFailsCleanlyWithoutLeavingAnything) {
    struct Case {
        const char* description;
        const char* entry;
        std::string expectedMessage;
    };
    int shown = 0;
    for (const Lock& lock : LOCKS) {
        testsupport::TempDir dir;
        const fs::path locked = dir.native() / "locked";
        fs::create_directory(locked);
        const std::string destination = dir.path("locked");
        if (!lock.lock(locked)) continue;
        ++shown;
        const Case cases[] = {
            {"a file at the top: every attempt fails", "a.txt",
             "cannot create an output file in engine5::FormatReader::createOutputFile()"},
            {"a file in a folder: the folder cannot be made", "sub/a.txt",
             "cannot create (directory) " + destination + "\\sub"},
            {"a folder entry", "sub/", "cannot create (directory) " + destination + "\\sub"},
        };
        for (const Case& c : cases) {
            testsupport::writeFile(dir.native() / "archive.zip",
                                   testzip::build({testzip::Entry(c.entry, "")}));
            const hostile::Outcome outcome =
                extractPlain(dir.native() / "archive.zip", destination);
            EXPECT_EQ(outcome.kind, "Output") << lock.description << ", " << c.description;
            EXPECT_EQ(outcome.message, c.expectedMessage)
                << lock.description << ", " << c.description;
            EXPECT_TRUE(fs::is_empty(locked)) << lock.description << ", " << c.description;
        }
#ifndef _WIN32
        standin::clearFaults();
#endif
        fs::permissions(locked, fs::perms::owner_all, fs::perm_options::add);
    }
    if (shown == 0)
        GTEST_SKIP() << "this process may write into a read-only folder (root): not shown here";
}

// Cancel in the progress window takes effect at the next progress report: here a handler
// connected before the shell's presses it at report number `cancelAt`.
struct CancelScript {
    int cancelAt = 0;  // 0: never
    int reports = 0;
};

bool pressCancelOnReport(std::uint32_t, void* data) {
    CancelScript& script = *static_cast<CancelScript*>(data);
    if (++script.reports == script.cancelAt) app::cancelRequested.set(true);
    return true;
}

class CancelAtEveryReport : public testing::Test {
protected:
    void TearDown() override { app::cancelRequested.set(false); }

    // Runs the shell's extraction of the marked executable into a fresh destination.
    hostile::Outcome run(CancelScript& script, std::uint64_t& finished) {
        destination = std::make_unique<testsupport::TempDir>();
        app::cancelRequested.set(false);
        engine5::Engine engine(engine5::createFormatReader);
        engine.progress.connect(pressCancelOnReport, &script);
        hostile::FinishedFiles finishedFiles(engine);
        const std::string path = executable.path("setup.exe");
        const std::string folder = destination->path();
        const hostile::Outcome outcome =
            hostile::runGuarded([&] { app::ExtractionRun(engine, path, true, folder).run(); });
        finished = finishedFiles.count();
        return outcome;
    }

    testsupport::TempDir executable;
    std::unique_ptr<testsupport::TempDir> destination;
};

TEST_F(CancelAtEveryReport, StopsWithoutAPartialFileAndKeepsTheFinishedOnes) {
    const std::vector<testzip::Entry> entries = threeFiles();
    const std::map<std::string, std::string> contents = contentsOf(entries);
    testsupport::writeFile(executable.native() / "setup.exe",
                           hostile::markedExecutable(testzip::build(entries)));

    CancelScript uncancelled;
    std::uint64_t finished = 0;
    const hostile::Outcome whole = run(uncancelled, finished);
    ASSERT_TRUE(whole.extracted()) << whole.describe();
    ASSERT_EQ(hostile::treeOf(destination->native()), contents);
    // Every file is larger than the interval, so each reports at least once.
    ASSERT_GE(uncancelled.reports, 3);
    RecordProperty("progress_reports", uncancelled.reports);

    for (int cancelAt = 1; cancelAt <= uncancelled.reports; ++cancelAt) {
        CancelScript script{cancelAt};
        const hostile::Outcome outcome = run(script, finished);
        // The stop request, which the entry function turns into exit code 1 without a message.
        EXPECT_EQ(outcome.kind, "Evacuation") << "cancel at report " << cancelAt;
        EXPECT_EQ(outcome.message, "") << "cancel at report " << cancelAt;
        EXPECT_EQ(script.reports, cancelAt) << "the run went on after the stop";

        const std::map<std::string, std::string> tree = hostile::treeOf(destination->native());
        EXPECT_EQ(tree.size(), finished) << "cancel at report " << cancelAt;
        for (const auto& [name, bytes] : tree)
            EXPECT_EQ(bytes, contents.at(name)) << name << " after cancel at report " << cancelAt;
    }
}

}  // namespace
