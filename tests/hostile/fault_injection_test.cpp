// Faults in the middle of an extraction, on the host build: the output's disk fills up inside
// a file (through the stand-in's fault hook on every run, and on a real small tmpfs where this
// process may mount one), a write that reports fewer bytes than asked, and a read error on the
// archive. The error names the file, the file being written is removed, and the files
// finished before it stay complete.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "platform/posix/faults.h"
#include "readers/format_readers.h"
#include "tests/hostile/extraction_sandbox.h"
#include "tests/hostile/test_fixtures.h"
#include "tests/support/test_support.h"
#include "tests/support/test_zip_builder.h"

namespace {

namespace fs = std::filesystem;

const char* const WRITE_FAILURE = "io::File::write() cannot write to ";
const char* const READ_FAILURE = "io::File::read() cannot read from ";

std::vector<testzip::Entry> storedFiles(std::size_t firstSize, std::size_t otherSize) {
    return {testzip::Entry("a.bin", hostile::pattern(firstSize, 1)),
            testzip::Entry("b.bin", hostile::pattern(otherSize, 2)),
            testzip::Entry("c.bin", hostile::pattern(otherSize, 3))};
}

class FaultInjection : public testing::Test {
protected:
    void TearDown() override { standin::clearFaults(); }

    // Lists the archive, lets `beforeDecode` inject its fault, then extracts into `destination`.
    hostile::Outcome extract(const std::string& archive, const std::string& destination,
                             const std::function<void()>& beforeDecode) {
        testsupport::writeFile(work.native() / "archive.zip", archive);
        engine5::Engine engine(engine5::createFormatReader);
        hostile::FinishedFiles finished(engine);
        const hostile::Outcome outcome = hostile::runGuarded([&] {
            engine.open(work.path("archive.zip"));
            engine.destination.set(destination);
            engine.scan();
            beforeDecode();
            engine.decode();
        });
        standin::clearFaults();
        finishedFiles = finished.count();
        return outcome;
    }

    testsupport::TempDir work;
    std::uint64_t finishedFiles = 0;
};

TEST_F(FaultInjection, FullDiskOrShortWriteInTheSecondFileRemovesItAndKeepsTheFirst) {
    struct Case {
        const char* description;
        standin::WriteFault fault;
    };
    const Case cases[] = {
        {"disk full", standin::WriteFault::DiskFull},
        {"a write that reports fewer bytes", standin::WriteFault::ShortWrite},
    };
    const std::vector<testzip::Entry> entries = storedFiles(100000, 100000);
    for (const Case& c : cases) {
        testsupport::TempDir out;
        // Room for the first file and half of the second.
        const hostile::Outcome outcome = extract(testzip::build(entries), out.path(), [&] {
            standin::injectWriteFault(c.fault, 150000, out.path());
        });
        EXPECT_EQ(outcome.kind, "I/O") << c.description;
        EXPECT_EQ(outcome.message, WRITE_FAILURE + out.path("b.bin")) << c.description;
        EXPECT_EQ(hostile::treeOf(out.native()),
                  (std::map<std::string, std::string>{{"a.bin", entries[0].data}}))
            << c.description;
    }
}

TEST_F(FaultInjection, ReadErrorOnTheArchiveMidwayRemovesTheFileBeingWritten) {
    const std::vector<testzip::Entry> entries = storedFiles(100000, 100000);
    testsupport::TempDir out;
    // Past the first file's data (which the 64 KiB read-ahead takes in two reads), inside the
    // second's or third's.
    const hostile::Outcome outcome = extract(testzip::build(entries), out.path(), [&] {
        standin::injectReadFault(230000, work.path("archive.zip"));
    });
    EXPECT_EQ(outcome.kind, "I/O");
    EXPECT_EQ(outcome.message, READ_FAILURE + work.path("archive.zip"));

    const std::map<std::string, std::string> tree = hostile::treeOf(out.native());
    EXPECT_EQ(tree.size(), finishedFiles);
    EXPECT_GE(finishedFiles, 1u);
    EXPECT_LT(finishedFiles, entries.size());
    for (const testzip::Entry& entry : entries) {
        if (tree.count(entry.name) != 0) {
            EXPECT_EQ(tree.at(entry.name), entry.data) << entry.name;
        }
    }
}

// A real file system that fills up: a tmpfs of 64 KiB mounted for the test. Only a process
// allowed to mount can show it (root in the test container); others skip.
class FullTmpfs : public FaultInjection {
protected:
    void SetUp() override {
        mountPoint = work.native() / "small";
        fs::create_directory(mountPoint);
        const std::string command =
            "mount -t tmpfs -o size=64k zipsfx-full " + mountPoint.string() + " 2>/dev/null";
        mounted = std::system(command.c_str()) == 0;
        if (!mounted) GTEST_SKIP() << "cannot mount a tmpfs here (not root): not shown";
    }
    void TearDown() override {
        if (mounted) {
            const int unmounted = std::system(("umount " + mountPoint.string()).c_str());
            EXPECT_EQ(unmounted, 0) << "the tmpfs stays mounted at " << mountPoint;
        }
        FaultInjection::TearDown();
    }

    fs::path mountPoint;
    bool mounted = false;
};

TEST_F(FullTmpfs, DiskFullInTheSecondFileRemovesItAndKeepsTheFirst) {
    const std::vector<testzip::Entry> entries = storedFiles(20000, 100000);
    const std::string destination = testsupport::systemPath(mountPoint);
    const hostile::Outcome outcome = extract(testzip::build(entries), destination, [] {});
    EXPECT_EQ(outcome.kind, "I/O");
    EXPECT_EQ(outcome.message, WRITE_FAILURE + destination + "\\b.bin");
    EXPECT_EQ(hostile::treeOf(mountPoint),
              (std::map<std::string, std::string>{{"a.bin", entries[0].data}}));
}

}  // namespace
