// The ZIP reader through the engine, on archives built field by field: refusals, extraction,
// progress, cancellation, removal of partly written files and hostile archives.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <list>
#include <optional>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "errors/corvalt5_exception.h"
#include "io/file.h"
#include "readers/format_readers.h"
#include "readers/zip_reader.h"
#include "stream/seekable_input.h"
#include "tests/support/test_failures.h"
#include "tests/support/test_support.h"
#include "tests/support/test_zip_builder.h"
#include "tests/support/test_zip_extraction.h"

namespace engine5 {
namespace {

namespace fs = std::filesystem;
using testsupport::failure;
using testzip::Entry;
using namespace ziptest;

// ---- extraction ----

TEST(ZipReaderExtract, ExtractsFilesAndFoldersWithTheirTimes) {
    const std::string big = text(200000, 'q');
    Entry large{"dir/large.bin", big, 8};
    large.packed = storedDeflateBlocks(big);
    const std::string archive = testzip::build({{"dir/", ""},
                                                {"dir/stored.txt", "stored bytes"},
                                                large,
                                                {"empty.txt", ""},
                                                {"sub/deeper/file.txt", "deep", 8}});
    Extraction run(archive);
    run.run();
    EXPECT_EQ(run.tree(),
              (std::vector<std::string>{"dir", "dir/large.bin", "dir/stored.txt", "empty.txt",
                                        "sub", "sub/deeper", "sub/deeper/file.txt"}));
    EXPECT_EQ(run.content("dir/stored.txt"), "stored bytes");
    EXPECT_EQ(run.content("dir/large.bin"), big);
    EXPECT_EQ(run.content("empty.txt"), "");
    EXPECT_EQ(run.content("sub/deeper/file.txt"), "deep");
    const std::time_t expected = localSeconds(2021, 6, 15, 12, 34, 56);
    for (const char* file : {"dir/stored.txt", "dir/large.bin", "empty.txt"})
        expectTime(run.out / file, expected);
    EXPECT_EQ(run.totalAtStart, 200000u + 12 + 4);
    EXPECT_EQ(run.events.back(), "decodeFinished");
    EXPECT_TRUE(run.has("decodeEnded"));
    EXPECT_EQ(run.engine.currentFile.read().name.read(), "");
}

TEST(ZipReaderExtract, LocalTimeWinsOverTheCentralOne) {
    Entry entry{"t.txt", "time"};
    entry.localModDate = ((1999 - 1980) << 9) | (12 << 5) | 31;
    entry.localModTime = (23 << 11) | (59 << 5) | (58 / 2);
    Extraction e(testzip::build({entry}));
    e.run();
    expectTime(e.out / "t.txt", localSeconds(1999, 12, 31, 23, 59, 58));
}

TEST(ZipReaderExtract, DataDescriptorEntriesTakeSizesAndCrcFromTheDirectory) {
    Entry stored{"stored.txt", "described later", 0, 0x0008};
    Entry deflated{"deflated.txt", text(5000, 'd'), 8, 0x0008};
    // A streaming writer may also leave the local time empty; the directory's is taken.
    Entry untimed{"untimed.txt", "no local time", 0, 0x0008};
    untimed.localModDate = 0;
    untimed.localModTime = 0;
    Extraction e(testzip::build({stored, deflated, untimed}));
    e.run();
    EXPECT_EQ(e.content("stored.txt"), "described later");
    EXPECT_EQ(e.content("deflated.txt"), text(5000, 'd'));
    EXPECT_EQ(e.content("untimed.txt"), "no local time");
    expectTime(e.out / "untimed.txt", localSeconds(2021, 6, 15, 12, 34, 56));
}

TEST(ZipReaderExtract, ShrinkEntryWithDataDescriptor) {
    ZIPSFX_REQUIRE_CORPUS();
    // The first entry of a Shrink archive from the corpus (TEST1.XML: 66 bytes packed, 76
    // bytes, CRC-32 393a497a as the corpus tables give them), rewrapped with bit 3 set.
    const std::string source =
        testsupport::readFile(testsupport::corpusDir() / "shrink" / "commons-compress__SHRUNK.ZIP");
    const auto u16 = [&](std::size_t at) {
        return static_cast<std::size_t>(static_cast<unsigned char>(source[at]) |
                                        static_cast<unsigned char>(source[at + 1]) << 8);
    };
    const std::size_t dataStart = 30 + u16(26) + u16(28);
    Entry entry{"TEST1.XML", "", 1, 0x0008};
    entry.packed = source.substr(dataStart, 66);
    entry.crc = 0x393a497a;
    entry.uncompressedSize = 76;
    Extraction e(testzip::build({entry}));
    e.run();
    EXPECT_EQ(e.content("TEST1.XML").size(), 76u);
}

// A date or time that does not convert leaves that one file with the time it was created
// with; the entries after it are still extracted, with their own times.
TEST(ZipReaderExtract, InvalidTimesLeaveTheFileUntimedAndExtractionGoesOn) {
    const struct {
        const char* description;
        std::uint16_t date;
        std::uint16_t time;
        std::uint16_t flags;
    } cases[] = {
        {"date and time 0", 0x0000, 0x0000, 0},
        {"date 0xFFFF (month 15)", 0xFFFF, 0x0000, 0},
        {"month 0", ((2021 - 1980) << 9) | (0 << 5) | 15, testzip::DOS_TIME, 0},
        {"hour 24", testzip::DOS_DATE, 24 << 11, 0},
        {"time 0xFFFF", testzip::DOS_DATE, 0xFFFF, 0},
        // Sizes behind the data and date 0 in both headers: the directory has no better one.
        {"data descriptor, date 0 everywhere", 0x0000, 0x0000, 0x0008},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.description);
        Entry untimed{"untimed.txt", "no time", 8, c.flags};
        untimed.modDate = c.date;
        untimed.modTime = c.time;
        Extraction e(testzip::build({{"before.txt", "1"}, untimed, {"after.txt", "2", 8}}));
        const std::time_t started = std::time(nullptr);
        e.run();
        EXPECT_EQ(e.tree(), (std::vector<std::string>{"after.txt", "before.txt", "untimed.txt"}));
        EXPECT_EQ(e.content("untimed.txt"), "no time");
        EXPECT_EQ(e.content("after.txt"), "2");
        const std::time_t archived = localSeconds(2021, 6, 15, 12, 34, 56);
        expectTime(e.out / "before.txt", archived);
        expectTime(e.out / "after.txt", archived);
        EXPECT_GE(modificationSeconds(e.out / "untimed.txt"), started - 2);
        EXPECT_TRUE(e.has("decodeFinished"));
    }
}

TEST(ZipReaderExtract, RefusedEntriesRefuseTheWholeArchive) {
    const char* const encrypted = "encrypted entries not supported by zip reader";
    const struct {
        const char* description;
        Entry refused;
        const char* message = "unsupported compression method in zip reader";
    } cases[] = {
        // PKWARE's strong encryption (flag bits 0 and 6) is not read; encryption is named.
        {"strong encryption", {"x", "x", 0, 0x0041}, encrypted},
        {"strong encryption, method 99", {"x", "x", 99, 0x0041, 51}, encrypted},
        // WinZip's AES names its method in its extra block: without one, AES is all there is.
        {"AES-encrypted without its extra block",
         {"x", "x", 99, 0x0001, 51},
         "unsupported compression method 99 (AES encryption) in zip reader"},
        // 4.5 (ZIP64) is read; 4.6 is bzip2's.
        {"version 4.6", {"x", "x", 0, 0, 46}},
        {"version 4.6 with a host byte", {"x", "x", 0, 0, 0x032E}},
        // The bound is the method's row: Deflate's accepts 4.5, not 4.6; bzip2's accepts its
        // own 4.6, not 4.7.
        {"Deflate needing 4.6", {"x", "x", 8, 0, 46}},
        {"bzip2 needing 4.7", {"x", "x", 12, 0, 47}},
        // A method without a decoder is named by its number and the table's name for it.
        {"method 7", {"x", "x", 7}, "unsupported compression method 7 (Tokenize) in zip reader"},
        // Deflate64's row accepts 2.1 up to 4.5, not 4.6.
        {"Deflate64 needing 4.6", {"x", "x", 9, 0, 46}},
        {"method 10",
         {"x", "x", 10},
         "unsupported compression method 10 (PKWARE DCL Implode) in zip reader"},
        {"JPEG", {"x", "x", 96, 0, 63}, "unsupported compression method 96 (JPEG) in zip reader"},
        {"WavPack",
         {"x", "x", 97, 0, 63},
         "unsupported compression method 97 (WavPack) in zip reader"},
        {"method 99",
         {"x", "x", 99},
         "unsupported compression method 99 (AES encryption) in zip reader"},
        {"method 200, which the table lacks",
         {"x", "x", 200},
         "unsupported compression method 200 (unknown) in zip reader"},
        // The field has 16 bits: their low bytes alone would read as stored and Deflate.
        {"method 0x0100",
         {"x", "x", 0x0100},
         "unsupported compression method 256 (unknown) in zip reader"},
        {"method 0x6308",
         {"x", "x", 0x6308},
         "unsupported compression method 25352 (unknown) in zip reader"},
    };
    for (const auto& c : cases) {
        Extraction e(testzip::build({{"first.txt", "1"}, {"d/", ""}, c.refused, {"last", "2"}}));
        EXPECT_EQ(e.failure(), failure<corvalt5::exception::UnsupportedMethod>(c.message))
            << c.description;
        EXPECT_TRUE(e.tree().empty()) << c.description;
    }
}

TEST(ZipReaderExtract, UnsupportedLocalMethodFailsAfterCreatingAndRemovesTheFile) {
    // 0x0108 and 0x0100: what the low byte alone would take for Deflate and stored.
    const struct {
        std::uint16_t method;
        const char* named;
    } cases[] = {{10, "10 (PKWARE DCL Implode)"},
                 {0x0108, "264 (unknown)"},
                 {0x0100, "256 (unknown)"},
                 {96, "96 (JPEG)"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.method);
        Entry entry{"local.txt", "data"};
        entry.localMethod = c.method;
        Extraction e(testzip::build({{"kept.txt", "kept"}, entry}));
        EXPECT_EQ(e.failure(), failure<corvalt5::exception::UnsupportedMethod>(
                                   std::string("zip reader encountered a file with an unsupported "
                                               "compression method ") +
                                   c.named));
        EXPECT_EQ(e.tree(), std::vector<std::string>{"kept.txt"});
    }
}

TEST(ZipReaderExtract, CrcMismatchInTheThirdFileRemovesOnlyThatFile) {
    Entry bad{"3.txt", "third"};
    bad.crc = testzip::crc32("third") ^ 1;
    Extraction e(testzip::build({{"1.txt", "first"}, {"2.txt", "second", 8}, bad}));
    EXPECT_EQ(e.failure(),
              failure<corvalt5::exception::BadData>("CRC mismatch in zip reader; data is invalid"));
    EXPECT_EQ(e.tree(), (std::vector<std::string>{"1.txt", "2.txt"}));
    EXPECT_EQ(e.content("1.txt"), "first");
    EXPECT_EQ(e.content("2.txt"), "second");
    EXPECT_FALSE(e.has("decodeEnded"));
}

TEST(ZipReaderExtract, PartialOutputRemovalCanBeRefused) {
    Entry bad{"bad.txt", "bad"};
    bad.crc = 0;
    Extraction e(testzip::build({bad}));
    e.engine.partialOutputRemoval.connect([](void*) { return false; }, nullptr);
    EXPECT_EQ(e.failure(),
              failure<corvalt5::exception::BadData>("CRC mismatch in zip reader; data is invalid"));
    EXPECT_EQ(e.content("bad.txt"), "bad");
}

TEST(ZipReaderExtract, CancellingDuringALargeFileRemovesIt) {
    const std::string big = text(300000, 'c');
    Entry large{"large.bin", big, 0};
    Extraction e(testzip::build({{"small.txt", "small"}, large}));
    e.onProgress = [](std::uint32_t) { return false; };
    EXPECT_EQ(e.failure(), failure<corvalt5::exception::Evacuation>(""));
    EXPECT_EQ(e.tree(), std::vector<std::string>{"small.txt"});
    // The first report comes after the first 16,384 bytes of the large file.
    EXPECT_EQ(e.positions, std::vector<std::uint32_t>{5 + 65536});
}

TEST(ZipReaderExtract, CancellingWhileALargeFileInflatesRemovesIt) {
    const std::string big = text(300000, 'i');
    Entry large{"large.bin", big, 8};
    large.packed = storedDeflateBlocks(big);
    Extraction e(testzip::build({{"small.txt", "small"}, large}));
    e.onProgress = [](std::uint32_t) { return false; };
    EXPECT_EQ(e.failure(), failure<corvalt5::exception::Evacuation>(""));
    EXPECT_EQ(e.tree(), std::vector<std::string>{"small.txt"});
    // One report, at least one interval of 16,384 bytes into the large file.
    ASSERT_EQ(e.positions.size(), 1u);
    EXPECT_GE(e.positions.front(), 5u + 16384);
    EXPECT_LT(e.positions.front(), 5u + big.size());
}

TEST(ZipReaderExtract, SkippedFileStillAdvancesTheProgress) {
    Extraction e(testzip::build({{"skipped.txt", text(100, 's')}, {"kept.bin", text(40000, 'k')}}));
    e.onItem = [](std::uint32_t id) { return id != 0; };
    e.run();
    EXPECT_EQ(e.tree(), std::vector<std::string>{"kept.bin"});
    // The skip reports 100; the stored copy of the next file reports once, after its first
    // 65,536-byte block would have been read (40,000 bytes written in one block).
    ASSERT_FALSE(e.positions.empty());
    EXPECT_EQ(e.positions.front(), 100u);
    EXPECT_EQ(e.positions.back(), 100u + 40000);
}

TEST(ZipReaderExtract, ItemApprovalMayRedirectTheFile) {
    Extraction e(testzip::build({{"original.txt", "moved"}}));
    const std::string target = e.dir.path("elsewhere.txt");
    e.onItem = [&](std::uint32_t) {
        e.engine.currentFile.readForChange().name.set(target);
        return true;
    };
    e.run();
    EXPECT_TRUE(e.tree().empty());
    EXPECT_EQ(testsupport::readFile(e.dir.native() / "elsewhere.txt"), "moved");
}

TEST(ZipReaderExtract, FoldersAreCreatedEvenWhenFilesAreRefused) {
    Extraction e(testzip::build({{"kept/", ""}, {"kept/file.txt", "no"}}));
    e.onItem = [](std::uint32_t) { return false; };
    e.run();
    EXPECT_EQ(e.tree(), std::vector<std::string>{"kept"});
    EXPECT_FALSE(e.has("itemFinished"));
}

TEST(ZipReaderExtract, FolderEntriesReportProgressSoThatCancelStopsThem) {
    const std::string archive = testzip::build({{"a/", ""}, {"b/", ""}, {"c/", ""}});
    {
        Extraction e(archive);
        e.run();
        EXPECT_EQ(e.tree(), (std::vector<std::string>{"a", "b", "c"}));
        EXPECT_EQ(e.positions, (std::vector<std::uint32_t>{0, 0, 0}));
    }
    {
        // The shell answers stop once Cancel was pressed: here at the first report, made
        // before the first folder.
        Extraction e(archive);
        e.onProgress = [](std::uint32_t) { return false; };
        EXPECT_EQ(e.failure(), failure<corvalt5::exception::Evacuation>(""));
        EXPECT_TRUE(e.tree().empty());
    }
}

// Entries whose local header and data share bytes with another entry's: refused before the
// first file or folder is made, however the sharing is arranged.
TEST(ZipReaderExtract, OverlappingEntriesAreRefusedBeforeAnythingIsWritten) {
    struct Case {
        const char* description;
        std::string archive;
        std::uint32_t startOffset = 0;
    };
    std::vector<Case> cases;
    {
        Entry second{"two.txt", "shared data"};
        second.localHeaderOffset = 0;
        cases.push_back({"two entries on one local header",
                         testzip::build({{"one.txt", "shared data"}, second})});
    }
    {
        std::vector<Entry> entries;
        for (int i = 0; i < 1000; ++i) {
            entries.emplace_back("copy" + std::to_string(i), "one header, a thousand files", 8);
            entries.back().localHeaderOffset = 0;
        }
        cases.push_back({"a thousand entries on one local header", testzip::build(entries)});
    }
    {
        Entry second{"e/", ""};
        second.localHeaderOffset = 0;
        cases.push_back({"folders on one local header", testzip::build({{"d/", ""}, second})});
    }
    {
        // The first entry's local compressed size reaches over the second local header.
        std::string archive = testzip::build({{"a.txt", "aaaa"}, {"b.txt", "bbbb"}});
        put32(archive, 18, 4 + 30);
        cases.push_back({"data running into the next header", archive});
    }
    {
        // Sizes behind the data: the directory's compressed size is the one that counts.
        std::string archive =
            testzip::build({{"a.txt", "aaaa", 0, 0x0008}, {"b.txt", "bbbb", 0, 0x0008}});
        put32(archive, centralDirectoryStart(archive) + 20, 4 + 16 + 30);
        cases.push_back({"directory size running into the next header", archive});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.description);
        Extraction e(c.archive, c.startOffset);
        EXPECT_EQ(e.failure(),
                  failure<corvalt5::exception::BadFormat>("overlapping entries in zip reader"));
        EXPECT_TRUE(e.tree().empty());
    }
}

// Data that claims to run past the end of the file overlaps nothing by that alone: only the
// bytes of the file count towards the overlap check, and such an entry fails in its turn, the
// entries before it extracted.
TEST(ZipReaderExtract, DataClaimedPastTheFilesEndIsNoOverlap) {
    // The last entry's data reaches to the end of the file and far beyond: the spans of the
    // two entries and the directory hold exactly the file's bytes.
    std::string archive = testzip::build({{"a.txt", "aaaa"}, {"b.txt", "bbbb"}});
    const std::size_t second = 30 + 5 + 4;
    put32(archive, second + 18, 0x7FFFFFFF);
    Extraction e(archive);
    const testsupport::Failure thrown = e.failure();
    EXPECT_NE(thrown, failure<corvalt5::exception::BadFormat>("overlapping entries in zip reader"));
    EXPECT_NE(thrown.type, testsupport::NOTHING_THROWN);
    EXPECT_EQ(e.tree(), std::vector<std::string>{"a.txt"});
    EXPECT_EQ(e.content("a.txt"), "aaaa");
}

// An archive in memory that counts the bytes read from it.
class CountingInput final : public stream::SeekableInput {
public:
    explicit CountingInput(const std::string& bytes) : bytes_(bytes) {}
    std::uint32_t read(void* buffer, std::uint32_t count) override {
        const std::uint64_t left = position_ < bytes_.size() ? bytes_.size() - position_ : 0;
        const std::uint32_t n = static_cast<std::uint32_t>(std::min<std::uint64_t>(count, left));
        std::copy_n(bytes_.data() + position_, n, static_cast<char*>(buffer));
        position_ += n;
        bytesRead += n;
        return n;
    }
    int read() override {
        std::uint8_t byte = 0;
        return read(&byte, 1) == 1 ? byte : stream::END_OF_STREAM;
    }
    std::uint64_t tell() override { return position_; }
    std::uint64_t size() override { return bytes_.size(); }
    void seek(std::uint64_t position) override { position_ = position; }

    std::uint64_t bytesRead = 0;

private:
    const std::string bytes_;
    std::uint64_t position_ = 0;
};

// Entries on one local header are refused as soon as their spans hold more bytes than the
// file has: the check does not read every entry's header first. Here the one header is larger
// than the extraction's read-ahead, so each reading of it reads it from the file again.
TEST(ZipReaderExtract, TheOverlapCheckReadsAboutTheFileOnce) {
    std::vector<Entry> entries;
    for (int i = 0; i < 40; ++i) {
        entries.emplace_back("f" + std::to_string(i), "x");
        entries.back().localHeaderOffset = 0;
    }
    entries.front().localExtra = std::string(65535, '\0');
    const std::string archive = testzip::build(entries);
    Engine engine;
    ZipReader reader(0, engine);
    CountingInput input(archive);
    reader.scan(input);
    input.bytesRead = 0;
    input.seek(0);
    EXPECT_EQ(testsupport::failureOf([&] { reader.decodeStream(input); }),
              failure<corvalt5::exception::BadFormat>("overlapping entries in zip reader"));
    // The directory, and the header a few times: not forty times.
    EXPECT_LT(input.bytesRead, 4 * archive.size());
}

// Behind a stub, the stored offsets count from the archive's start or from the file's, and
// the first entry's local header tells which, for the whole archive. Taken from the
// archive's start, a file position lands further on in the archive: on another entry's
// header, or on any byte 'P', which alone reads as a header. Each case lays the archive so
// that the wrong reading finds such a thing; every entry must come out whole.
TEST(ZipReaderExtract, OffsetsCountFromWhereTheFirstLocalHeaderIs) {
    // Entries of one size: 30 + 6 bytes of header, 4 bytes of data.
    const auto entries = [](const char* data) {
        std::vector<Entry> list;
        for (int i = 0; i < 6; ++i)
            list.emplace_back("e" + std::to_string(i) + ".txt", data + std::to_string(i));
        return list;
    };
    constexpr std::size_t SPAN = 30 + 6 + 4;
    constexpr std::size_t CENTRAL_HEADER = 46 + 6;
    struct Case {
        const char* description;
        std::size_t prefixSize;
        bool fromFileStart;
        const char* data = "dat";
        bool zip64 = false;
        // Bytes in front of the archive; filler of prefixSize bytes otherwise.
        std::string prefix = "";
    };
    std::vector<Case> cases = {
        {"file positions, each read from the archive's start on the next header", SPAN, true},
        {"file positions, each read from the archive's start two headers on", 2 * SPAN, true},
        {"the same in a ZIP64 archive", 2 * SPAN, true, "dat", true},
        {"file positions, the directory read from the archive's start on its second header",
         CENTRAL_HEADER, true},
        {"file positions, each read from the archive's start on a 'P' of the data", 36, true,
         "PK!"},
    };
    {
        // The stub holds an older archive with the same names at the same offsets: the
        // offsets count from the archive's start, which is tried first.
        Case decoy{"offsets from the archive's start, a decoy at the file positions", 0, false};
        decoy.prefix = testzip::build(entries("old"));
        cases.push_back(decoy);
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.description);
        testzip::Options options;
        options.prefix = c.prefix.empty() ? "MZ" + text(c.prefixSize - 2, 'm') : c.prefix;
        options.offsetsFromFileStart = c.fromFileStart;
        options.zip64 = c.zip64;
        std::vector<Entry> list = entries(c.data);
        if (c.zip64)
            for (Entry& entry : list) entry.zip64 = true, entry.versionNeeded = 45;
        Extraction e(testzip::build(list, options),
                     static_cast<std::uint32_t>(options.prefix.size()));
        const testsupport::Failure thrown = e.failure();
        EXPECT_EQ(thrown.type, testsupport::NOTHING_THROWN) << thrown;
        std::vector<std::string> tree;
        for (const Entry& entry : list) tree.push_back(entry.name);
        EXPECT_EQ(e.tree(), tree);
        if (e.tree() != tree) continue;
        for (const Entry& entry : list) EXPECT_EQ(e.content(entry.name), entry.data) << entry.name;
    }
}

// Once the first entry has shown what the offsets count from, no other entry is looked for
// the other way: an offset that works only as a file position names the first entry's header
// here, which would write it twice.
TEST(ZipReaderExtract, AnEntryMissingWhereTheBaseSaysIsNotLookedForElsewhere) {
    const std::string stub = "MZ" + text(998, 'm');
    Entry second{"b.txt", "data"};
    second.localHeaderOffset = 1000;
    testzip::Options options;
    options.prefix = stub;
    Extraction e(testzip::build({{"a.txt", "data"}, second}, options), 1000);
    EXPECT_EQ(e.failure(), failure<corvalt5::exception::BadFormat>(
                               "cannot locate a local header in zip reader"));
    EXPECT_EQ(e.tree(), std::vector<std::string>{"a.txt"});
}

// No entry writes more than the uncompressed size it declares (the local header's, or the
// directory's when the sizes follow the data), whatever its method and whatever its CRC-32
// says: the refusal comes while decoding, and the file is removed.
TEST(ZipReaderExtract, OutputBeyondTheDeclaredSizeIsRefusedAtOnce) {
    struct Case {
        const char* description;
        Entry entry;
    };
    std::vector<Case> cases;
    {
        Entry entry{"stored.bin", text(1000, 's')};
        entry.uncompressedSize = 999;
        cases.push_back({"stored, one byte more than declared", entry});
    }
    const std::string big = text(500000, 'b');
    {
        Entry entry{"bomb.bin", big, 8};
        entry.packed = storedDeflateBlocks(big);
        entry.uncompressedSize = 1000;
        cases.push_back({"deflate, 500,000 bytes declaring 1,000", entry});
        entry.crc = testzip::crc32(big) ^ 1;
        cases.push_back({"deflate, 500,000 bytes declaring 1,000, wrong CRC-32", entry});
    }
    {
        Entry entry{"described.bin", big, 8, 0x0008};
        entry.packed = storedDeflateBlocks(big);
        entry.uncompressedSize = 1000;  // in the directory; the local header has 0
        cases.push_back({"deflate with data descriptor, directory declaring 1,000", entry});
    }
    if (!testsupport::corpusDir().empty()) {
        // TEST1.XML of a Shrink archive from the corpus: 66 bytes packed, 76 bytes.
        const std::string source = testsupport::readFile(testsupport::corpusDir() / "shrink" /
                                                         "commons-compress__SHRUNK.ZIP");
        const auto u16 = [&](std::size_t at) {
            return static_cast<std::size_t>(static_cast<unsigned char>(source[at]) |
                                            static_cast<unsigned char>(source[at + 1]) << 8);
        };
        Entry entry{"TEST1.XML", "", 1};
        entry.packed = source.substr(30 + u16(26) + u16(28), 66);
        entry.crc = 0x393a497a;
        entry.uncompressedSize = 75;
        cases.push_back({"shrink, one byte more than declared", entry});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.description);
        Extraction e(testzip::build({{"first.txt", "1"}, c.entry, {"last.txt", "2"}}));
        EXPECT_EQ(e.failure(),
                  failure<corvalt5::exception::BadData>(
                      "decoding produced more data than the entry declares in zip reader"));
        EXPECT_EQ(e.tree(), std::vector<std::string>{"first.txt"});
        // Stopped within one write-behind buffer of the declared size, not at the end.
        for (const std::uint32_t position : e.positions) EXPECT_LE(position, 1u + 2 * 65536);
    }
}

// Deflate data longer than the compressed size its entry declares is cut there: the stream
// ends early and fails, instead of being read on into the bytes after the entry.
TEST(ZipReaderExtract, DeflateInputEndsAtTheDeclaredCompressedSize) {
    const std::string data = text(5000, 'k');
    std::string archive = testzip::build({{"first.txt", "1"}, {"short.bin", data, 8}});
    const std::size_t second = 30 + 9 + 1;
    put32(archive, second + 18, 100);
    Extraction e(archive);
    const testsupport::Failure failure = e.failure();
    EXPECT_EQ(failure.type, "algorithm::Exception") << failure;
    EXPECT_EQ(failure.kind, "algorithm") << failure;
    EXPECT_EQ(e.tree(), std::vector<std::string>{"first.txt"});
}

// An end record whose count disagrees with the directory it points at is a damaged
// directory, refused while listing, before anything is written.
TEST(ZipReaderScan, EntryCountThatDisagreesWithTheDirectoryIsRefused) {
    const std::string two = testzip::build({{"a.txt", "a"}, {"b.txt", "b"}});
    const std::size_t sizeField = two.size() - 22 + 12;
    const std::uint32_t size =
        static_cast<std::uint32_t>(two.size() - 22 - centralDirectoryStart(two));
    const auto withSize = [&](std::uint32_t claimed) {
        std::string archive = two;
        put32(archive, sizeField, claimed);
        return archive;
    };
    const auto withCount = [](std::uint16_t counted) {
        testzip::Options options;
        options.totalEntries = counted;
        return testzip::build({{"a.txt", "a"}, {"b.txt", "b"}}, options);
    };
    const std::pair<const char*, std::string> cases[] = {
        {"two entries counted over a directory of size 0", withSize(0)},
        {"directory size one byte short of its entries", withSize(size - 1)},
        {"directory size one byte beyond its entries", withSize(size + 1)},
        // The directory runs out before the count: reading on reaches the end of the file.
        {"three counted, two present", withCount(3)},
        {"65,535 counted, two present", withCount(65535)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.first);
        Extraction e(c.second);
        EXPECT_EQ(e.failure(),
                  failure<corvalt5::exception::BadFormat>("invalid central header in zip reader"));
        EXPECT_TRUE(e.tree().empty());
        EXPECT_FALSE(e.has("decodeStarted"));
    }
}

TEST(ZipReaderExtract, EachFolderEntryReportsProgressAndAStopThereCreatesNothingMore) {
    Extraction all(testzip::build({{"a/", ""}, {"a/x.txt", "xx"}, {"b/", ""}}));
    all.run();
    // A report before each folder, at the bytes done so far; the small file reports none.
    EXPECT_EQ(all.positions, (std::vector<std::uint32_t>{0, 2}));

    Extraction stopped(testzip::build({{"a/", ""}, {"b/", ""}, {"c/", ""}}));
    int reports = 0;
    stopped.onProgress = [&reports](std::uint32_t) { return ++reports < 2; };
    EXPECT_EQ(stopped.failure(), failure<corvalt5::exception::Evacuation>(""));
    EXPECT_EQ(stopped.tree(), std::vector<std::string>{"a"});
}

TEST(ZipReaderExtract, MultiDiskArchiveFailsAfterDecodeStarted) {
    testzip::Options options;
    options.diskNumber = 1;
    Extraction e(testzip::build({{"a.txt", "a"}}, options));
    EXPECT_EQ(e.failure(),
              failure<corvalt5::exception::UnsupportedFormat>(
                  "expansion of segmented multi-part archives not supported by zip reader"));
    EXPECT_TRUE(e.has("decodeStarted"));
    EXPECT_FALSE(e.has("decodeEnded"));
    EXPECT_TRUE(e.tree().empty());
}

TEST(ZipReaderExtract, EmptyDirectoryStillEndsTheDecode) {
    Extraction e(testzip::build({}));
    e.run();
    EXPECT_TRUE(e.has("decodeEnded"));
    EXPECT_EQ(e.events.back(), "decodeFinished");
    EXPECT_TRUE(e.tree().empty());
}

// Folders as writers list them, and folders that meet a file of their name: the tree that
// results, with every file's bytes ("name=bytes"; a folder ends with "/").
TEST(ZipReaderExtract, FoldersAsWritersListThem) {
    struct Case {
        const char* description;
        std::vector<Entry> entries;
        std::vector<std::string> tree;
    };
    const Case cases[] = {
        {"a name ending in a backslash is a folder, as Python's zipfile on Windows writes it",
         {{"d\\e\\", ""}, {"d\\e\\f.txt", "f"}, {"g\\", ""}},
         {"d/", "d/e/", "d/e/f.txt=f", "g/"}},
        {"the archive's root listed as ./ makes nothing",
         {{"./", ""}, {"./a.txt", "a"}, {"./b/", ""}},
         {"a.txt=a", "b/"}},
        {"a folder after a file of its name takes a numbered variant, its files follow",
         {{"META-INF/", ""},
          {"META-INF/LICENSE", "text"},
          {"META-INF/LICENSE/", ""},
          {"META-INF/LICENSE/x.txt", "x"},
          {"META-INF/LICENSE/sub/y.txt", "y"}},
         {"META-INF/", "META-INF/LICENSE=text", "META-INF/LICENSE_1/", "META-INF/LICENSE_1/sub/",
          "META-INF/LICENSE_1/sub/y.txt=y", "META-INF/LICENSE_1/x.txt=x"}},
        // Where letter case is ignored, as on Windows, the folder meets the file as well.
        {"a folder named like a file but for letter case",
         {{"META-INF/LICENSE", "text"},
          {"META-INF/license/", ""},
          {"META-INF/license/x.txt", "x"},
          {"META-INF/license/sub/y.txt", "y"}},
#ifdef _WIN32
         {"META-INF/", "META-INF/LICENSE=text", "META-INF/license_1/", "META-INF/license_1/sub/",
          "META-INF/license_1/sub/y.txt=y", "META-INF/license_1/x.txt=x"}},
#else
         {"META-INF/", "META-INF/LICENSE=text", "META-INF/license/", "META-INF/license/sub/",
          "META-INF/license/sub/y.txt=y", "META-INF/license/x.txt=x"}},
#endif
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.description);
        Extraction e(testzip::build(c.entries));
        e.run();
        std::vector<std::string> tree;
        for (const auto& item : fs::recursive_directory_iterator(e.out)) {
            const std::string relative = fs::relative(item.path(), e.out).generic_string();
            tree.push_back(item.is_directory() ? relative + "/"
                                               : relative + "=" + e.content(relative));
        }
        std::sort(tree.begin(), tree.end());
        EXPECT_EQ(tree, c.tree);
    }
    // A name ending in a backslash is listed as a folder, without its backslash.
    Extraction listed(testzip::build({{"d\\e\\", ""}}));
    listed.open();
    listed.engine.scan();
    listed.engine.close();
    EXPECT_TRUE(listed.has("folder d\\e 0"));
}

TEST(ZipReaderExtract, EmptyLocalNameIsAFileBesideTheOthers) {
    Extraction e(testzip::build({{"", "nameless"}}));
    e.run();
    EXPECT_EQ(e.tree(), std::vector<std::string>{"_1"});
    EXPECT_EQ(e.content("_1"), "nameless");
}

}  // namespace
}  // namespace engine5
