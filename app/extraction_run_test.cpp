// The extraction run in quiet mode, against a scripted engine (where the engine is opened and
// told the archive starts, what the handlers hand the engine and answer, what a failing decode
// leaves behind) and against the real engine over a marked file.
#include "app/extraction_run.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

#include "app/progress_window.h"
#include "engine/engine.h"
#include "errors/corvalt5_exception.h"
#include "readers/format_readers.h"
#include "tests/support/test_failures.h"
#include "tests/support/test_marker.h"
#include "tests/support/test_scripted_engine.h"
#include "tests/support/test_support.h"
#include "tests/support/test_zip_builder.h"

namespace {

const std::string& MARKER = testsupport::ARCHIVE_MARKER;

// Each test gets a new fixture and with it a new scripted engine, so the calls, answers and counts
// it records start empty. The marked file has to satisfy the search for the marker, not to be an
// archive that can be extracted.
class ExtractionRunTest : public testing::Test {
protected:
    void SetUp() override {
        // The flag is global to the process, so a value left by an earlier test would make the
        // handlers refuse here.
        app::cancelRequested.set(false);
        // The marker begins at byte 1024, a multiple of 512, and is followed by just the four-byte
        // signature of a ZIP end record.
        testsupport::writeFile(dir.native() / "marked.exe",
                               std::string(1024, 'M') + MARKER + "PK\x05\x06");
        // Kept in the fixture because ExtractionRun stores references to the path and the
        // destination; both strings must outlive the run.
        executable = dir.path("marked.exe");
    }
    void TearDown() override { app::cancelRequested.set(false); }

    testsupport::TempDir dir;
    std::string executable;
    std::string destination = "C:\\chosen folder";
    apptest::ScriptedEngine engine;
};

TEST_F(ExtractionRunTest, OpensTheExecutableAndTellsTheEngineWhereTheArchiveStarts) {
    app::ExtractionRun(engine, executable, true, destination).run();
    EXPECT_EQ(engine.openedPath, executable);
    // 1024 bytes of filler and the 32 bytes of the marker: the archive starts right behind the
    // marker, at 1056.
    EXPECT_EQ(engine.startOffsetAtDecode, 1056u);
    EXPECT_EQ(engine.closeCount, 1);
}

TEST_F(ExtractionRunTest, HandlersGiveTheChosenDestinationAndLetTheWorkGoOn) {
    app::ExtractionRun(engine, executable, true, destination).run();
    // The destination is not passed to the engine up front. The decode approval handler copies it
    // in when the engine asks, so this also shows that the handler was connected before decoding.
    EXPECT_EQ(engine.destinationAtDecode, "C:\\chosen folder");
    EXPECT_EQ(engine.answers, (std::vector<bool>{true, true, true, true}));
}

// run() does not look at the flag itself; a cancel acts through what the handlers answer. The
// scripted engine records the refusals and carries on, so run() returns normally here, while the
// real engine below throws Evacuation.
TEST_F(ExtractionRunTest, EveryAnsweringHandlerSaysStopOnceCancelWasRequested) {
    app::cancelRequested.set(true);
    app::ExtractionRun(engine, executable, true, destination).run();
    // The fileListed handler is not among these four: it answers true whatever the flag says,
    // because it just adds up sizes.
    EXPECT_EQ(engine.answers, (std::vector<bool>{false, false, false, false}));
}

// run() catches nothing, so class, kind and message must arrive unchanged. Its close() call comes
// after decode() and is skipped by the exception, hence the count of 0; a caller must not count on
// a closed engine after a failure.
TEST_F(ExtractionRunTest, FailureInDecodeLeavesAsTheSameExceptionWithoutClosingTheEngine) {
    engine.failure = [] {
        throw corvalt5::exception::BadData("CRC mismatch in zip reader; data is invalid");
    };
    EXPECT_EQ(testsupport::failureOf(
                  [&] { app::ExtractionRun(engine, executable, true, destination).run(); }),
              (testsupport::Failure{"corvalt5::exception::BadData", "Bad data",
                                    "CRC mismatch in zip reader; data is invalid"}));
    EXPECT_EQ(engine.closeCount, 0);
}

// The listing runs on its own, once: a damaged archive fails there, before any question.
TEST_F(ExtractionRunTest, ListingComesFirstAndOnlyOnce) {
    // One named object is used throughout, because the note that the listing is done lives in the
    // run and not in the engine.
    app::ExtractionRun extraction(engine, executable, true, destination);
    extraction.list();
    EXPECT_EQ(engine.calls, std::vector<std::string>{"scan"});
    EXPECT_EQ(engine.openedPath, executable);
    extraction.list();
    extraction.run();
    // The second list() and the one inside run() both return at once, so there is still a single
    // scan, and decode follows it.
    EXPECT_EQ(engine.calls, (std::vector<std::string>{"scan", "decode"}));
    // The offset was set during list() and must survive until decode; opening the engine again in
    // between would reset it.
    EXPECT_EQ(engine.startOffsetAtDecode, 1056u);

    // A second engine keeps the calls recorded above out of the checks on the failing listing.
    apptest::ScriptedEngine damaged;
    damaged.scanFailure = [] {
        throw corvalt5::exception::BadFormat("cannot locate the central directory in zip reader");
    };
    app::ExtractionRun failing(damaged, executable, true, destination);
    EXPECT_THROW(failing.list(), corvalt5::exception::BadFormat);
    EXPECT_EQ(damaged.calls, std::vector<std::string>{"scan"});
    // The destination is handed over during decode, so an empty one confirms that the failure came
    // before that stage.
    EXPECT_TRUE(damaged.destinationAtDecode.empty());
}

TEST_F(ExtractionRunTest, ExecutableThatCannotBeOpenedStopsBeforeTheEngine) {
    // The marker is searched for before the handlers are connected and the engine is opened, so
    // the failure carries the parser's kind. The temporary path lives until the end of the full
    // expression, long enough for the reference the run keeps.
    EXPECT_EQ(testsupport::failureOf([&] {
                  app::ExtractionRun(engine, dir.path("missing.exe"), true, destination).run();
              }),
              (testsupport::Failure{"generic::exception", "MarkedExecutableParser",
                                    "cannot open the executable"}));
    EXPECT_TRUE(engine.openedPath.empty());
}

}  // namespace

namespace {

// The run with the real engine and ZIP reader over a marked file laid out by hand: junk where
// the stub would be, the marker at a 512-byte boundary, then an archive whose offsets count
// from its own start.
class RealEngineRun : public testing::Test {
protected:
    void SetUp() override { app::cancelRequested.set(false); }

    // Callers keep the returned path in a named variable, since the run refers to it and does not
    // copy it.
    std::string markedFile(const std::vector<testzip::Entry>& entries) {
        // 1536 is three times 512, so the marker sits on a boundary and the archive starts at 1536
        // + 32 = 1568. Its own offsets count from 0, so extraction works only if the engine adds
        // the start offset.
        testsupport::writeFile(dir.native() / "marked.exe",
                               std::string(1536, '\xCC') + MARKER + testzip::build(entries));
        return dir.path("marked.exe");
    }

    testsupport::TempDir dir;
    engine5::Engine engine{engine5::createFormatReader};
};

TEST_F(RealEngineRun, ExtractsTheArchiveBehindTheMarkerIntoTheDestination) {
    std::filesystem::create_directory(dir.native() / "out");
    const std::string executable =
        markedFile({testzip::Entry("a.txt", "alpha"), testzip::Entry("sub/b.txt", "beta", 8)});
    const std::string destination = dir.path("out");
    app::ExtractionRun(engine, executable, true, destination).run();
    EXPECT_EQ(testsupport::readFile(dir.native() / "out" / "a.txt"), "alpha");
    EXPECT_EQ(testsupport::readFile(dir.native() / "out" / "sub" / "b.txt"), "beta");
}

TEST_F(RealEngineRun, CrcMismatchLeavesAsBadDataWithoutThePartFile) {
    std::filesystem::create_directory(dir.native() / "out");
    testzip::Entry damaged("a.txt", "alpha");
    // Flipping one bit of the right checksum leaves the data intact, so the comparison of
    // checksums is the one thing that can fail.
    damaged.crc = testzip::crc32("alpha") ^ 0x80u;
    const std::string executable = markedFile({damaged});
    const std::string destination = dir.path("out");
    EXPECT_EQ(testsupport::failureOf(
                  [&] { app::ExtractionRun(engine, executable, true, destination).run(); }),
              (testsupport::Failure{"corvalt5::exception::BadData", "Bad data",
                                    "CRC mismatch in zip reader; data is invalid"}));
    // The mismatch can be known only after the whole entry has been unpacked, so output begun by
    // then has to be gone again.
    EXPECT_FALSE(std::filesystem::exists(dir.native() / "out" / "a.txt"));
}

TEST_F(RealEngineRun, CancelBeforeTheFirstFileStopsWithEvacuationAndExtractsNothing) {
    std::filesystem::create_directory(dir.native() / "out");
    const std::string executable = markedFile({testzip::Entry("a.txt", "alpha")});
    const std::string destination = dir.path("out");
    // Set before the run starts, so the first handler that consults the flag already refuses.
    app::cancelRequested.set(true);
    EXPECT_THROW(app::ExtractionRun(engine, executable, true, destination).run(),
                 corvalt5::exception::Evacuation);
    // This fixture clears the flag in SetUp and has no TearDown, so the test clears it itself for
    // whatever runs next.
    app::cancelRequested.set(false);
    EXPECT_TRUE(std::filesystem::is_empty(dir.native() / "out"));
}

// Cancel pressed once the extraction runs (here: as soon as it starts) takes effect at the
// next entry, whether that is a folder or a file too small to report progress.
TEST_F(RealEngineRun, CancelDuringTheRunStopsAtTheNextFolderOrSmallFile) {
    struct Layout {
        const char* description;
        std::vector<testzip::Entry> entries;
    };
    const Layout layouts[] = {
        {"folders only", {testzip::Entry("a/", ""), testzip::Entry("b/", "")}},
        {"small files only", {testzip::Entry("a.txt", "a"), testzip::Entry("b.txt", "b")}},
    };
    // Each layout gets its own folder and engine, so neither files nor connected handlers carry
    // over from the one before.
    for (const Layout& layout : layouts) {
        testsupport::TempDir run;
        std::filesystem::create_directory(run.native() / "out");
        testsupport::writeFile(run.native() / "marked.exe",
                               std::string(1536, '\xCC') + MARKER + testzip::build(layout.entries));
        engine5::Engine fresh(engine5::createFormatReader);
        // Setting the flag from this notification lets the listing finish first, so the refusal
        // comes from the extraction itself. The handler returns nothing and cannot stop the
        // engine; it leaves that to the run's own handlers.
        fresh.decodeStarted.connect([](std::uint32_t, void*) { app::cancelRequested.set(true); },
                                    nullptr);
        const std::string destination = run.path("out");
        EXPECT_THROW(app::ExtractionRun(fresh, run.path("marked.exe"), true, destination).run(),
                     corvalt5::exception::Evacuation)
            << layout.description;
        // SetUp runs once for the test, not for each layout; a flag still set would cancel the
        // second layout before its extraction starts.
        app::cancelRequested.set(false);
        // Approval is asked before an entry is created, so not even the first folder or file may
        // be left behind.
        EXPECT_TRUE(std::filesystem::is_empty(run.native() / "out")) << layout.description;
    }
}

// The bar counts to what the entries hold in 64 bits: a ZIP64 entry of 4.5 GiB beside a small
// one fills it at their end, not at the low 32 bits of their sum (512 MiB and 5 bytes).
TEST_F(RealEngineRun, TheBarCountsToTheWholePayloadBeyond4GiB) {
    constexpr std::uint64_t BIG = (std::uint64_t(9) << 30) / 2;  // 4.5 GiB
    testzip::Writer size;
    size.u64(BIG);
    // Sizes only as listed: the run is cancelled before the entry's data is read.
    testzip::Entry big("big.bin", "");
    big.uncompressedSize = 0xFFFFFFFFu;
    big.localExtra = testzip::extraBlock(0x0001, size.out);
    big.centralExtra = testzip::extraBlock(0x0001, size.out);
    std::filesystem::create_directory(dir.native() / "out");
    const std::string executable = markedFile({testzip::Entry("a.txt", "alpha"), big});
    engine.decodeStarted.connect([](std::uint32_t, void*) { app::cancelRequested.set(true); },
                                 nullptr);
    const std::string destination = dir.path("out");
    EXPECT_THROW(app::ExtractionRun(engine, executable, true, destination).run(),
                 corvalt5::exception::Evacuation);
    app::cancelRequested.set(false);
    EXPECT_EQ(app::progressWindow().barTotal(), BIG + 5);
}

}  // namespace
