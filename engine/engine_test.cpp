// The engine's own steps, driven with a recording reader in place of the ZIP reader: states
// and their refusals, the order of scan and decode, reader lifetime, the default destination,
// where the input stands for each step, and the format tables.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/engine.h"
#include "engine/format_reader.h"
#include "errors/corvalt5_exception.h"
#include "platform/win32.h"
#include "stream/seekable_input.h"
#include "tests/support/test_failures.h"
#include "tests/support/test_support.h"

namespace {

using testsupport::Failure;
using testsupport::failureOf;

using engine5::Engine;

// What the recording readers saw, shared by every reader one engine creates.
struct ReaderLog {
    // Holds "scan" and "decodeFile" in call order across readers; making and deleting a reader
    // shows only in the counters.
    std::vector<std::string> calls;
    int alive = 0;
    int created = 0;
    // Taken before the new reader is counted, so 0 means the previous reader was already gone; -1
    // means none was ever made.
    int aliveWhenLastCreated = -1;
    // Starts at -1 because 0 is a real value of the record, undecided, and could not be told from
    // a scan that never ran.
    std::int32_t formatCodeAtScan = -1;
    int firstByteAtScan = -2;
    std::uint32_t endPositionToReport = 0;
    bool failDecode = false;
};

// Stands in for a real reader: it extracts nothing, but its base constructor still writes
// startOffset and startOffset + 1 (as endPosition) into the engine's records.
class RecordingReader final : public engine5::FormatReader {
public:
    RecordingReader(std::uint32_t startOffset, Engine& engine, ReaderLog& log)
        : FormatReader(startOffset, engine), log_(log) {
        // Must come before the increment, or the reader would count itself and the value could
        // never be 0.
        log_.aliveWhenLastCreated = log_.alive;
        ++log_.alive;
        ++log_.created;
    }
    ~RecordingReader() override { --log_.alive; }

    void scan(stream::SeekableInput& input) override {
        log_.calls.push_back("scan");
        // Copied during the scan because a later open sets the record back to 0.
        log_.formatCodeAtScan = engine().archiveInfo.read().formatCode.read();
        // One byte is enough to show where the engine placed the input: with the fixture's file,
        // 'A' means offset 0 and 'E' offset 4.
        log_.firstByteAtScan = input.read();
    }
    void decodeFile(stream::SeekableInput&) override {
        log_.calls.push_back("decodeFile");
        // Thrown before endPosition is set, so a failed decode leaves the value the base
        // constructor wrote.
        if (log_.failDecode)
            throw corvalt5::exception::BadData("CRC mismatch in zip reader; data is invalid");
        // Engine::decode reads this as soon as decodeFile returns, and makes it the next start
        // offset and input position.
        engine().endPosition.set(log_.endPositionToReport);
    }

private:
    ReaderLog& log_;
};

// Replaces only the choice of format and the making of readers; open, scan, decode and close are
// the engine's own code under test.
class RecordingEngine final : public Engine {
public:
    ReaderLog log;
    // The format identify decides on; the engine's own identify always says ZIP.
    std::int32_t identifiedFormat = engine5::ZIP_FORMAT;

    void identify() override {
        // The base call sets the private mark that the format is decided. Without it each scan
        // would identify again and overwrite a format code set by a test.
        Engine::identify();
        archiveInfo.readForChange().formatCode.set(identifiedFormat);
    }

protected:
    std::unique_ptr<engine5::FormatReader> createReader(std::int32_t formatCode) override {
        // Format 3 is enabled in the tables, so scan does ask for its reader; the null returned
        // here leads to scan's refusal.
        if (formatCode != engine5::ZIP_FORMAT) return nullptr;
        return std::make_unique<RecordingReader>(archiveInfo.read().startOffset.read(), *this, log);
    }
};

class EngineTest : public ::testing::Test {
protected:
    void SetUp() override {
        archivePath = folder.path("archive.bin");
        // Eight different bytes, so that a byte read identifies its offset.
        testsupport::writeFile(folder.native() / "archive.bin", "ABCDEFGH");
    }

    // Members are destroyed in reverse order, so declaring the folder first makes the engine go
    // before the folder that holds its archive file.
    testsupport::TempDir folder;
    std::string archivePath;
    RecordingEngine engine;
};

TEST(EngineFormats, TablesCoverCodesZeroToThirtyOnly) {
    const std::vector<std::int32_t> known = {3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15,
                                             16, 17, 18, 19, 20, 21, 22, 26, 27, 28, 29, 30};
    const std::vector<std::int32_t> enabled = {3,  5,  6,  7,  11, 12, 17, 18,
                                               19, 20, 22, 26, 27, 28, 29, 30};
    auto listed = [](const std::vector<std::int32_t>& codes, std::int32_t code) {
        for (std::int32_t listedCode : codes)
            if (listedCode == code) return true;
        return false;
    };
    const Engine engine;
    // Runs past both ends of the table, so the gaps (0 to 2, 23 to 25) and the codes just outside
    // 0 to 30 are checked too.
    for (std::int32_t code = -2; code <= 33; ++code) {
        SCOPED_TRACE(code);
        EXPECT_EQ(engine.isKnownFormat(code), listed(known, code));
        EXPECT_EQ(engine.isEnabledFormat(code), listed(enabled, code));
    }
    // A shift by a negative count or by 32 and more is undefined, so the range check has to reject
    // these before the table is shifted. The smallest value is written as a difference because
    // 2147483648 does not fit in a 32-bit int and would give the list mixed types.
    for (std::int32_t code : {-1, 31, 1000, -2147483647 - 1, 2147483647}) {
        EXPECT_FALSE(engine.isEnabledFormat(code)) << code;
        EXPECT_FALSE(engine.isKnownFormat(code)) << code;
    }
    EXPECT_EQ(engine5::ZIP_FORMAT, 5);
}

TEST(EngineSettings, StartValues) {
    const Engine engine;
    EXPECT_TRUE(engine.stripInvalidCharacters.read());
    EXPECT_EQ(engine.destination.read(), ".");
    EXPECT_EQ(engine.endPosition.read(), 0u);
    EXPECT_EQ(engine.archiveInfo.read().formatCode.read(), 0);
    EXPECT_EQ(engine.archiveInfo.read().startOffset.read(), 0u);
    EXPECT_EQ(engine.archiveInfo.read().path.read(), "");
}

// Covers close before any open and close twice after one; the scan then shows that the open mark
// is cleared, not just the input dropped.
TEST_F(EngineTest, CloseOnAClosedEngineDoesNothing) {
    engine.close();
    engine.open(archivePath);
    engine.close();
    engine.close();
    EXPECT_EQ(failureOf([&] { engine.scan(); }),
              (Failure{"corvalt5::exception::BadArgument", "Bad argument",
                       "call to scan an archive without an open archive"}));
}

TEST_F(EngineTest, RefusalsWithoutAnOpenArchive) {
    // decode has to scan first, so the scan's refusal comes first.
    EXPECT_EQ(failureOf([&] { engine.decode(); }),
              (Failure{"corvalt5::exception::BadArgument", "Bad argument",
                       "call to scan an archive without an open archive"}));
    engine.open(archivePath);
    engine.scan();
    // Closing leaves the engine scanned, so decode skips the scan and reaches its own check, with
    // its own message.
    engine.close();
    EXPECT_EQ(failureOf([&] { engine.decode(); }),
              (Failure{"corvalt5::exception::BadArgument", "Bad argument",
                       "call to decode an archive without an open archive"}));
    EXPECT_EQ(engine.log.calls, std::vector<std::string>{"scan"});
}

TEST_F(EngineTest, FormatsWithoutADecodableReaderAreRefused) {
    engine.open(archivePath);
    for (std::int32_t format : {4, 3, 0}) {  // known only; enabled without reader; undecided
        SCOPED_TRACE(format);
        engine.identifiedFormat = format;
        // Called by hand because a refused scan leaves the format marked as decided: the next scan
        // would not identify again and would keep the previous round's code.
        engine.identify();
        EXPECT_EQ(failureOf([&] { engine.scan(); }),
                  (Failure{"corvalt5::exception::UnsupportedFormat", "Unsupported format",
                           "format is not supported"}));
    }
    EXPECT_EQ(engine.log.created, 0);

    engine.identifiedFormat = engine5::ZIP_FORMAT;
    engine.identify();
    engine.scan();
    // The engine stays scanned and still has its reader, so the changed code alone makes decode
    // refuse.
    engine.archiveInfo.readForChange().formatCode.set(4);
    EXPECT_EQ(failureOf([&] { engine.decode(); }),
              (Failure{"corvalt5::exception::UnsupportedFormat", "Unsupported format",
                       "archive format is not supported or disabled"}));
    EXPECT_EQ(engine.log.calls, std::vector<std::string>{"scan"});
}

// The factory the engine is made with: what it was asked last, and the readers it made.
struct FactoryCall {
    std::int32_t formatCode = -1;
    std::uint64_t startOffset = 0;
    const Engine* engine = nullptr;
};
// These are globals because ReaderFactory is a plain function pointer and can carry no state. They
// are not cleared between uses, so the exact calls and counts expected below rely on a single test
// using them.
FactoryCall lastFactoryCall;
ReaderLog factoryReaders;

std::unique_ptr<engine5::FormatReader> recordingFactory(std::int32_t formatCode,
                                                        std::uint64_t startOffset, Engine& engine) {
    lastFactoryCall = {formatCode, startOffset, &engine};
    if (formatCode != engine5::ZIP_FORMAT) return nullptr;
    return std::make_unique<RecordingReader>(static_cast<std::uint32_t>(startOffset), engine,
                                             factoryReaders);
}

TEST(EngineFactory, ScanTakesTheReaderFromTheFactoryForTheFormatAndStartOffset) {
    testsupport::TempDir folder;
    testsupport::writeFile(folder.native() / "archive.bin", "ABCDEFGH");
    Engine engine(recordingFactory);
    engine.open(folder.path("archive.bin"));
    // Set after open, which puts the offset back to 0. Only the record changes, not the input's
    // position; this is the value passed to the factory.
    engine.archiveInfo.readForChange().startOffset.set(3);
    engine.scan();
    EXPECT_EQ(lastFactoryCall.formatCode, engine5::ZIP_FORMAT);
    EXPECT_EQ(lastFactoryCall.startOffset, 3u);
    EXPECT_EQ(lastFactoryCall.engine, &engine);
    EXPECT_EQ(factoryReaders.calls, std::vector<std::string>{"scan"});
    // Scan keeps its reader, since decode needs the same one.
    EXPECT_EQ(factoryReaders.alive, 1);
    engine.close();
}

TEST(EngineFactory, WithoutOneEveryArchiveIsRefused) {
    testsupport::TempDir folder;
    testsupport::writeFile(folder.native() / "archive.zip", "ABCDEFGH");
    Engine engine;
    engine.open(folder.path("archive.zip"));
    const Failure refused{"corvalt5::exception::UnsupportedFormat", "Unsupported format",
                          "format is not supported"};
    EXPECT_EQ(failureOf([&] { engine.scan(); }), refused);
    // The refused scan did not mark the engine scanned, so decode scans again and fails with the
    // scan's message, not its own.
    EXPECT_EQ(failureOf([&] { engine.decode(); }), refused);
    // The format is decided before the reader is sought, so the code stays ZIP after the refusal.
    EXPECT_EQ(engine.archiveInfo.read().formatCode.read(), engine5::ZIP_FORMAT);
    engine.close();
}

TEST_F(EngineTest, FileThatCannotBeOpenedIsAnInputFailure) {
    const std::string missing = folder.path("missing.zip");
    EXPECT_EQ(failureOf([&] { engine.open(missing); }),
              (Failure{"corvalt5::exception::Input", "Input",
                       "io::File::open() cannot open " + missing}));
    // The path is recorded before the file is opened, so it is there after a failure too.
    EXPECT_EQ(engine.archiveInfo.read().path.read(), missing);
    // The converted failure keeps the system's reason.
    EXPECT_EQ(failureOf([&] { engine.open(missing); }).systemError, ERROR_FILE_NOT_FOUND);
}

// The engine's open is a converting catch point: it keeps the message and changes only the
// kind, and the user is shown both.
TEST_F(EngineTest, ConversionKeepsTheMessage) {
    const std::string missing = folder.path("a.zip");
    const Failure failure = failureOf([&] { engine.open(missing); });
    EXPECT_EQ(failure.type, "corvalt5::exception::Input");
    // The failure is rebuilt from its message and kind to check the whole text: the kind in front,
    // the message unchanged, a full stop at the end.
    EXPECT_EQ(generic::userText(generic::exception(failure.message, failure.kind)),
              "Input exception: io::File::open() cannot open " + missing + ".");
}

TEST_F(EngineTest, OpenForgetsTheFormatAndStartOffset) {
    engine.open(archivePath);
    engine.scan();
    // Any value other than 0 would do; it makes the reset by the second open visible.
    engine.archiveInfo.readForChange().startOffset.set(32);
    engine.open(archivePath);
    EXPECT_EQ(engine.archiveInfo.read().startOffset.read(), 0u);
    EXPECT_EQ(engine.archiveInfo.read().formatCode.read(), 0);
    // The second open forgets the scan: decode lists again, after taking the archive for ZIP.
    engine.decode();
    EXPECT_EQ(engine.log.calls, (std::vector<std::string>{"scan", "scan", "decodeFile"}));
    EXPECT_EQ(engine.log.formatCodeAtScan, engine5::ZIP_FORMAT);
}

TEST_F(EngineTest, DecodeWithoutAScanListsFirst) {
    engine.open(archivePath);
    engine.decode();
    EXPECT_EQ(engine.log.calls, (std::vector<std::string>{"scan", "decodeFile"}));
    EXPECT_EQ(engine.log.formatCodeAtScan, engine5::ZIP_FORMAT);
    EXPECT_EQ(engine.log.created, 1);
    EXPECT_EQ(engine.log.alive, 0) << "decode deletes its reader";
}

TEST_F(EngineTest, ScanTwiceDeletesTheFirstReaderBeforeTheSecond) {
    engine.open(archivePath);
    engine.scan();
    engine.scan();
    EXPECT_EQ(engine.log.created, 2);
    // Holds because scan drops the old reader before asking for the new one; making the new one
    // first would give 1.
    EXPECT_EQ(engine.log.aliveWhenLastCreated, 0);
    EXPECT_EQ(engine.log.alive, 1);
    // Scanned already: decode does not list a third time.
    engine.decode();
    EXPECT_EQ(engine.log.calls, (std::vector<std::string>{"scan", "scan", "decodeFile"}));
}

TEST_F(EngineTest, EmptyDestinationBecomesTheArchivesFolder) {
    // The empty value is resolved during decode, not at open, and the folder found is stored in
    // the setting itself, so later decodes see it as given.
    engine.destination.set("");
    engine.open(archivePath);
    engine.decode();
    EXPECT_EQ(engine.destination.read(), folder.path() + "\\");
}

TEST_F(EngineTest, GivenDestinationIsKept) {
    engine.destination.set("C:\\somewhere");
    engine.open(archivePath);
    engine.decode();
    EXPECT_EQ(engine.destination.read(), "C:\\somewhere");
}

// After a decode the archive is taken to start where the last one ended, and the input
// stands there, so a further decode lists what follows.
TEST_F(EngineTest, DecodeMovesToTheEndOfTheArchive) {
    // The first decode scans at offset 0 and reads 'A'; the reader reports 4, so the engine
    // records start offset 4, moves the input there and forgets the scan.
    engine.log.endPositionToReport = 4;
    engine.open(archivePath);
    engine.decode();
    EXPECT_EQ(engine.archiveInfo.read().startOffset.read(), 4u);
    EXPECT_EQ(engine.endPosition.read(), 4u);
    EXPECT_EQ(engine.log.firstByteAtScan, 'A');

    engine.log.endPositionToReport = 6;
    // Lists again with a new reader, whose input begins at offset 4, hence 'E'; the 6 reported
    // then becomes the next start offset.
    engine.decode();
    EXPECT_EQ(engine.log.firstByteAtScan, 'E');
    EXPECT_EQ(engine.archiveInfo.read().startOffset.read(), 6u);
}

TEST_F(EngineTest, ReaderFailurePassesThroughAndKeepsTheReader) {
    engine.log.failDecode = true;
    engine.open(archivePath);
    EXPECT_EQ(failureOf([&] { engine.decode(); }),
              (Failure{"corvalt5::exception::BadData", "Bad data",
                       "CRC mismatch in zip reader; data is invalid"}));
    // The exception leaves decode before the reader is deleted and before the scanned mark is
    // cleared.
    EXPECT_EQ(engine.log.alive, 1);
    // Still scanned: a second decode goes straight to the kept reader.
    engine.log.failDecode = false;
    engine.decode();
    EXPECT_EQ(engine.log.calls, (std::vector<std::string>{"scan", "decodeFile", "decodeFile"}));
    EXPECT_EQ(engine.log.alive, 0);
}

}  // namespace
