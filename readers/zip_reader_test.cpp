// The ZIP reader through the engine, as the application drives it (open, decode, close), on
// archives built field by field: listing, refusals, extraction, progress, cancellation,
// removal of partly written files and hostile archives.

#include "readers/zip_reader.h"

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
#include "stream/seekable_input.h"
#include "tests/support/test_failures.h"
#include "tests/support/test_support.h"
#include "tests/support/test_zip_builder.h"

namespace engine5 {
namespace {

namespace fs = std::filesystem;
using testsupport::failure;
using testzip::Entry;

std::string text(std::size_t size, char seed) {
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>(seed + i * 7 % 251);
    return bytes;
}

// Sets the little-endian 32-bit field at `at`.
void put32(std::string& archive, std::size_t at, std::uint32_t value) {
    for (std::size_t i = 0; i < 4; ++i) archive[at + i] = static_cast<char>(value >> (8 * i));
}

// Where the first central header starts.
std::size_t centralDirectoryStart(const std::string& archive) {
    return archive.find(std::string("PK\x01\x02", 4));
}

// Deflate data of any size as a run of stored blocks.
std::string storedDeflateBlocks(const std::string& data) {
    std::string out;
    for (std::size_t at = 0; at == 0 || at < data.size(); at += 65535) {
        const std::string piece = data.substr(at, 65535);
        std::string block = testzip::storedDeflateBlock(piece);
        if (at + 65535 < data.size()) block[0] = '\x00';  // not the last block
        out += block;
    }
    return out;
}

// One extraction: the archive written to a file, an output folder, the engine, and a log of
// the notifications in the order they came.
class Extraction {
public:
    // `destination`: the output folder's path inside the temporary folder.
    explicit Extraction(const std::string& archive, std::uint32_t startOffset = 0,
                        const fs::path& destination = "out")
        : archivePath(dir.native() / "archive.zip"), out(dir.native() / destination) {
        testsupport::writeFile(archivePath, archive);
        fs::create_directories(out);
        startOffset_ = startOffset;
        engine.destination.set(testsupport::systemPath(out));
        log("decodeStarted", engine.decodeStarted);
        log("decodeEnded", engine.decodeEnded);
        log("decodeFinished", engine.decodeFinished);
        log("scanStarted", engine.scanStarted);
        log("scanFinished", engine.scanFinished);
        log("itemFinished", engine.itemFinished);
        engine.fileListed.connect(
            [](std::uint32_t id, void* self) {
                auto* e = static_cast<Extraction*>(self);
                e->events.push_back("file " + e->engine.currentFile.read().name.read() + " " +
                                    std::to_string(id));
                return true;
            },
            this);
        engine.folderListed.connect(
            [](std::uint32_t id, void* self) {
                auto* e = static_cast<Extraction*>(self);
                e->events.push_back("folder " + e->engine.currentFolder.read().name.read() + " " +
                                    std::to_string(id));
                return true;
            },
            this);
        engine.decodeStarted.connect(
            [](std::uint32_t total, void* self) {
                static_cast<Extraction*>(self)->totalAtStart = total;
            },
            this);
        engine.progress.connect(
            [](std::uint32_t position, void* self) {
                auto* e = static_cast<Extraction*>(self);
                e->positions.push_back(position);
                return !e->onProgress || e->onProgress(position);
            },
            this);
        engine.itemApproval.connect(
            [](std::uint32_t id, void* self) {
                auto* e = static_cast<Extraction*>(self);
                return !e->onItem || e->onItem(id);
            },
            this);
    }

    void open() {
        engine.open(testsupport::systemPath(archivePath));
        engine.archiveInfo.readForChange().startOffset.set(startOffset_);
    }

    void run() {
        open();
        try {
            engine.decode();
        } catch (...) {
            engine.close();
            throw;
        }
        engine.close();
    }

    // What run() threw.
    testsupport::Failure failure() {
        return testsupport::failureOf([&] { run(); });
    }

    std::string content(const std::string& relative) const {
        return testsupport::readFile(out / relative);
    }

    // Every file and folder under the output folder, relative, "/" between components.
    std::vector<std::string> tree() const {
        std::vector<std::string> found;
        for (const auto& item : fs::recursive_directory_iterator(out))
            found.push_back(fs::relative(item.path(), out).generic_string());
        std::sort(found.begin(), found.end());
        return found;
    }

    bool has(const std::string& event) const {
        return std::find(events.begin(), events.end(), event) != events.end();
    }

    testsupport::TempDir dir;
    fs::path archivePath;
    fs::path out;
    Engine engine{engine5::createFormatReader};
    std::vector<std::string> events;
    std::vector<std::uint32_t> positions;
    std::uint32_t totalAtStart = 0;
    std::function<bool(std::uint32_t)> onProgress;
    std::function<bool(std::uint32_t)> onItem;

private:
    void log(const char* name, NotificationList<void()>& list) {
        list.connect(
            [](void* entry) {
                auto* pair = static_cast<std::pair<Extraction*, const char*>*>(entry);
                pair->first->events.push_back(pair->second);
            },
            &names_.emplace_back(this, name));
    }
    void log(const char* name, NotificationList<void(std::uint32_t)>& list) {
        list.connect(
            [](std::uint32_t, void* entry) {
                auto* pair = static_cast<std::pair<Extraction*, const char*>*>(entry);
                pair->first->events.push_back(pair->second);
            },
            &names_.emplace_back(this, name));
    }

    std::uint32_t startOffset_ = 0;
    std::list<std::pair<Extraction*, const char*>> names_;
};

// Seconds since 1970 of a local date and time, as the C library converts it.
std::time_t localSeconds(int year, int month, int day, int hour, int minute, int second) {
    std::tm when{};
    when.tm_year = year - 1900;
    when.tm_mon = month - 1;
    when.tm_mday = day;
    when.tm_hour = hour;
    when.tm_min = minute;
    when.tm_sec = second;
    when.tm_isdst = -1;
    return std::mktime(&when);
}

// The file's modification time in seconds since 1970, measured against the present moment so
// that no clock epoch has to be known.
long long modificationSeconds(const fs::path& path) {
    using namespace std::chrono;
    const auto age = fs::file_time_type::clock::now() - fs::last_write_time(path);
    const auto now = system_clock::now().time_since_epoch();
    return duration_cast<seconds>(now - duration_cast<system_clock::duration>(age)).count();
}

void expectTime(const fs::path& path, std::time_t expected) {
    EXPECT_NEAR(static_cast<double>(modificationSeconds(path)), static_cast<double>(expected), 2.0)
        << path;
}

// ---- listing ----

TEST(ZipReaderScan, ListsNamesFoldersTotalsAndIdentifiers) {
    const std::string archive = testzip::build({
        {"top/", ""},
        {"top/a.txt", text(10, 'a')},
        {"b.bin", text(20, 'b'), 8},
        {"", text(3, 'c')},
    });
    Extraction e(archive);
    e.open();
    e.engine.scan();
    e.engine.close();
    // Identifiers are the stored local header offsets: 30 + name + data per entry before.
    const std::vector<std::string> expected = {"scanStarted",   "folder top 0", "file top/a.txt 34",
                                               "file b.bin 83", "file  143",    "scanFinished"};
    EXPECT_EQ(e.events, expected);
    EXPECT_EQ(e.engine.archiveInfo.read().totalUncompressed.read(), 33u);
}

TEST(ZipReaderScan, FindsTheDirectoryWhetherOffsetsCountFromTheArchiveOrTheFile) {
    const std::string stub = text(12345, 's');
    for (bool adjusted : {false, true}) {
        testzip::Options options;
        options.prefix = stub;
        options.offsetsFromFileStart = adjusted;
        Extraction e(testzip::build({{"inside.txt", "payload"}}, options), 12345);
        e.run();
        EXPECT_EQ(e.content("inside.txt"), "payload") << "adjusted " << adjusted;
    }
}

TEST(ZipReaderScan, RefusesArchivesWithoutADirectory) {
    const struct {
        const char* description;
        std::string file;
        std::uint32_t startOffset;
        const char* message;
    } cases[] = {
        {"empty archive behind a stub", "MZ" + text(1000, 'm') + testzip::build({}).substr(0), 1002,
         "cannot locate the central directory in zip reader"},
        {"no end record", text(100000, 'x'), 0,
         "cannot locate the central directory in zip reader"},
        {"shorter than an end record", "PK\x05\x06", 0,
         "cannot locate the central directory in zip reader"},
    };
    for (const auto& c : cases) {
        Extraction e(c.file, c.startOffset);
        EXPECT_EQ(e.failure(), failure<corvalt5::exception::BadFormat>(c.message)) << c.description;
        EXPECT_TRUE(e.tree().empty()) << c.description;
    }
}

TEST(ZipReaderScan, AZip64EndRecordAfterTheDirectoryFailsTheFinalCheck) {
    std::string archive = testzip::build({{"a.txt", "a"}});
    // Put a ZIP64 end record (signature only matters) between the directory and the end
    // record, and move the end record's stored directory offset along with nothing else.
    const std::size_t endRecord = archive.size() - 22;
    std::string zip64 = "PK\x06\x06" + std::string(52, '\0');
    archive.insert(endRecord, zip64);
    Extraction e(archive);
    EXPECT_EQ(e.failure(),
              failure<corvalt5::exception::BadFormat>(
                  "invalid signature at the end of the central directory in zip reader"));
}

TEST(ZipReaderScan, ScanApprovalRefusedStopsTheListing) {
    Extraction e(testzip::build({{"a.txt", "a"}}));
    e.engine.scanApproval.connect([](void*) { return false; }, nullptr);
    EXPECT_EQ(e.failure(), failure<corvalt5::exception::Evacuation>(""));
    EXPECT_TRUE(e.has("scanStarted"));
    EXPECT_FALSE(e.has("scanFinished"));
}

TEST(ZipReaderScan, EmptyDestinationExtractsBesideTheArchive) {
    Extraction e(testzip::build({{"beside.txt", "here"}}));
    e.engine.destination.set("");
    e.run();
    EXPECT_EQ(testsupport::readFile(e.dir.native() / "beside.txt"), "here");
}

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
        {"encrypted", {"x", "x", 0, 0x0001}, encrypted},
        // WinZip's AES: method 99 and version 5.1 as well as the flag; encryption is named.
        {"AES-encrypted", {"x", "x", 99, 0x0001, 51}, encrypted},
        // 4.5 (ZIP64) is read; 4.6 is bzip2's.
        {"version 4.6", {"x", "x", 0, 0, 46}},
        {"version 4.6 with a host byte", {"x", "x", 0, 0, 0x032E}},
        // The bound is the method's row: Deflate's accepts 4.5, not 4.6; bzip2's would accept
        // 4.6 but has no decoder.
        {"Deflate needing 4.6", {"x", "x", 8, 0, 46}},
        {"bzip2 at its own version 4.6", {"x", "x", 12, 0, 46}},
        {"method 7", {"x", "x", 7}},
        {"method 9", {"x", "x", 9}},
        {"method 99", {"x", "x", 99}},
        // The field has 16 bits: their low bytes alone would read as stored and Deflate.
        {"method 0x0100", {"x", "x", 0x0100}},
        {"method 0x6308", {"x", "x", 0x6308}},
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
    for (const std::uint16_t method : {9, 0x0108, 0x0100}) {
        SCOPED_TRACE(method);
        Entry entry{"local.txt", "data"};
        entry.localMethod = method;
        Extraction e(testzip::build({{"kept.txt", "kept"}, entry}));
        EXPECT_EQ(e.failure(),
                  failure<corvalt5::exception::UnsupportedMethod>(
                      "zip reader encountered a file with an unsupported compression method"));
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

// ---- exact times ----

// Extra-field blocks, written out field by field.
std::string le(std::uint64_t value, int width) {
    std::string bytes;
    for (int i = 0; i < width; ++i) bytes += static_cast<char>(value >> (8 * i));
    return bytes;
}

// UT: flags, then the Unix times the flags announce.
std::string utBlock(std::uint8_t flags, std::initializer_list<std::int32_t> seconds) {
    std::string data(1, static_cast<char>(flags));
    for (std::int32_t t : seconds) data += le(static_cast<std::uint32_t>(t), 4);
    return testzip::extraBlock(0x5455, data);
}

// NTFS: 4 reserved bytes, tag 1 of `size` bytes with modification, access, creation.
std::string ntfsBlock(std::uint64_t modified, std::uint64_t accessed, std::uint64_t created,
                      std::uint16_t size = 24) {
    std::string data = le(0, 4) + le(1, 2) + le(size, 2);
    data += le(modified, 8) + le(accessed, 8) + le(created, 8);
    return testzip::extraBlock(0x000A, data.substr(0, 8 + std::min<std::size_t>(size, 24)));
}

// FILETIME ticks of Unix seconds, worked out by hand: 11644473600 seconds lie between
// 1601-01-01 and 1970-01-01, ten million ticks to the second.
constexpr std::uint64_t ticks(std::int64_t unixSeconds) {
    return static_cast<std::uint64_t>((unixSeconds + 11644473600LL) * 10000000LL);
}

std::uint64_t modificationTicks(const fs::path& path) {
    return io::File(testsupport::systemPath(path)).modificationFileTime();
}
std::uint64_t accessTicks(const fs::path& path) {
    return io::File(testsupport::systemPath(path)).accessFileTime();
}

TEST(ZipReaderTimes, ExactTimesOfTheExtraFieldWinOverTheDosTime) {
    // 1600000007 is 2020-09-13 12:26:47 UTC; the DOS time is 2021-06-15 12:34:56 local.
    const std::uint64_t dos = ticks(localSeconds(2021, 6, 15, 12, 34, 56));
    const std::uint64_t ntfsModified = ticks(1600000001) + 1234567;
    const std::uint64_t ntfsAccessed = ticks(1600000003) + 7654321;
    const std::string ntfs = ntfsBlock(ntfsModified, ntfsAccessed, ticks(1500000005));
    const struct {
        const char* description;
        std::string localExtra;
        std::string centralExtra;
        std::uint64_t modified;
        std::optional<std::uint64_t> accessed;
    } cases[] = {
        {"UT in the local header", utBlock(3, {1600000007, 1600000009}), "", ticks(1600000007),
         ticks(1600000009)},
        {"UT in the central header only (modification alone)", "", utBlock(3, {1600000007}),
         ticks(1600000007), std::nullopt},
        {"NTFS in the local header, to the 100 ns", ntfs, "", ntfsModified, ntfsAccessed},
        {"NTFS wins over UT", utBlock(1, {1600000007}) + ntfs, "", ntfsModified, ntfsAccessed},
        {"the local field wins over the central one", utBlock(1, {1600000007}), ntfs,
         ticks(1600000007), std::nullopt},
        {"UT before 1970", utBlock(1, {-86400}), "", ticks(-86400), std::nullopt},
        {"NTFS with a time tag of the wrong size: UT",
         ntfsBlock(ticks(5), 0, 0, 16) + utBlock(1, {1600000007}), "", ticks(1600000007),
         std::nullopt},
        {"NTFS without a modification time: UT",
         ntfsBlock(0, ticks(7), 0) + utBlock(1, {1600000007}), "", ticks(1600000007), std::nullopt},
        {"UT cut short: the DOS time", testzip::extraBlock(0x5455, "\x01\x02\x03"), "", dos,
         std::nullopt},
        {"UT without the modification flag: the DOS time", utBlock(2, {1600000007}), "", dos,
         std::nullopt},
        {"a block longer than the field: the DOS time",
         utBlock(1, {1600000007}).substr(0, 2) + le(200, 2) + "\x01\x02\x03\x04\x05", "", dos,
         std::nullopt},
        {"blocks of other ids before UT",
         testzip::extraBlock(0x7875, "\x01\x04") + testzip::extraBlock(0xCAFE, "") +
             utBlock(1, {1600000007}),
         "", ticks(1600000007), std::nullopt},
        {"no extra field: the DOS time", "", "", dos, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.description);
        Entry entry{"t.txt", "time"};
        entry.localExtra = c.localExtra;
        entry.centralExtra = c.centralExtra;
        Extraction e(testzip::build({entry}));
        e.run();
        EXPECT_EQ(modificationTicks(e.out / "t.txt"), c.modified);
        // Before the contents are read: reading moves the access time.
        if (c.accessed) {
            EXPECT_EQ(accessTicks(e.out / "t.txt"), *c.accessed);
        }
        EXPECT_EQ(e.content("t.txt"), "time");
    }
}

// An exact time that no file can be given (Windows refuses a FILETIME with its top bit set,
// and takes all ones for "stop updating") leaves that time unset, as a DOS time that does not
// convert does; the file and every later one are written, each with its own times.
TEST(ZipReaderTimes, UnusableExactTimesLeaveThatTimeUnsetAndExtractionGoesOn) {
    const std::uint64_t fine = ticks(1600000001) + 1234567;
    const struct {
        const char* description;
        std::string extra;
        std::optional<std::uint64_t> modified;  // none: the time the file was written
    } cases[] = {
        {"modification 0x8000000000000000", ntfsBlock(0x8000000000000000u, 0, 0), std::nullopt},
        {"modification all ones", ntfsBlock(~std::uint64_t{0}, 0, 0), std::nullopt},
        {"modification all ones but the last bit", ntfsBlock(~std::uint64_t{1}, 0, 0),
         std::nullopt},
        {"all three unusable", ntfsBlock(~std::uint64_t{0}, 0x8000000000000001u, ~std::uint64_t{0}),
         std::nullopt},
        {"access unusable, modification kept", ntfsBlock(fine, 0x9000000000000000u, 0), fine},
        {"creation unusable, modification kept", ntfsBlock(fine, 0, 0xF000000000000000u), fine},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.description);
        Entry odd{"odd.txt", "odd", 8};
        odd.localExtra = c.extra;
        Entry after{"after.txt", "2", 8};
        after.localExtra = ntfsBlock(fine, 0, 0);
        Extraction e(testzip::build({{"before.txt", "1"}, odd, after}));
        const std::time_t started = std::time(nullptr);
        e.run();
        EXPECT_EQ(e.tree(), (std::vector<std::string>{"after.txt", "before.txt", "odd.txt"}));
        EXPECT_EQ(e.content("odd.txt"), "odd");
        EXPECT_EQ(e.content("after.txt"), "2");
        expectTime(e.out / "before.txt", localSeconds(2021, 6, 15, 12, 34, 56));
        EXPECT_EQ(modificationTicks(e.out / "after.txt"), fine);
        if (c.modified) {
            EXPECT_EQ(modificationTicks(e.out / "odd.txt"), *c.modified);
        } else {
            EXPECT_GE(modificationSeconds(e.out / "odd.txt"), started - 2);
        }
        EXPECT_TRUE(e.has("decodeFinished"));
    }
}

// Writing a file into a folder moves the folder's time: the folder entry's own time is set
// once its files are out, as unzip does.
TEST(ZipReaderTimes, FoldersKeepTheTimeOfTheirEntry) {
    Entry top{"top/", ""};
    top.localExtra = utBlock(1, {1500000000});
    Entry inner{"top/inner/", ""};
    inner.modDate = ((2001 - 1980) << 9) | (2 << 5) | 3;
    inner.modTime = (4 << 11) | (5 << 5) | (6 / 2);
    Entry file{"top/inner/file.txt", "late"};
    file.localExtra = utBlock(1, {1600000000});
    Entry beside{"top/beside.txt", "later"};
    Extraction e(testzip::build({top, inner, file, beside}));
    e.run();
    EXPECT_EQ(modificationTicks(e.out / "top"), ticks(1500000000));
    expectTime(e.out / "top" / "inner", localSeconds(2001, 2, 3, 4, 5, 6));
    EXPECT_EQ(modificationTicks(e.out / "top" / "inner" / "file.txt"), ticks(1600000000));
    expectTime(e.out / "top" / "beside.txt", localSeconds(2021, 6, 15, 12, 34, 56));
}

// ---- ZIP64 ----

TEST(ZipReaderZip64, ReadsTheZip64EndRecordAndFieldsWhereverOffsetsCountFrom) {
    std::vector<Entry> entries{{"dir/", ""},
                               {"dir/stored.txt", "stored bytes"},
                               {"deflated.txt", "deflated bytes", 8},
                               {"streamed.txt", "streamed bytes", 8, 0x0008, 45},
                               {"classic.txt", "no ZIP64 field"}};
    for (Entry& entry : entries) {
        if (entry.name == "classic.txt") continue;
        entry.zip64 = true;
        entry.versionNeeded = 45;
    }
    const struct {
        const char* description;
        std::string prefix;
        bool fromFileStart;
    } cases[] = {{"a plain archive", "", false},
                 {"behind a stub, offsets from the archive", std::string(12345, 's'), false},
                 {"behind a stub, offsets from the file", std::string(12345, 's'), true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.description);
        testzip::Options options;
        options.zip64 = true;
        options.prefix = c.prefix;
        options.offsetsFromFileStart = c.fromFileStart;
        Extraction e(testzip::build(entries, options), static_cast<std::uint32_t>(c.prefix.size()));
        e.run();
        EXPECT_EQ(e.tree(), (std::vector<std::string>{"classic.txt", "deflated.txt", "dir",
                                                      "dir/stored.txt", "streamed.txt"}));
        EXPECT_EQ(e.content("dir/stored.txt"), "stored bytes");
        EXPECT_EQ(e.content("deflated.txt"), "deflated bytes");
        EXPECT_EQ(e.content("streamed.txt"), "streamed bytes");
        EXPECT_EQ(e.content("classic.txt"), "no ZIP64 field");
        // The identifiers are the offsets of the ZIP64 fields.
        const std::size_t base = c.fromFileStart ? c.prefix.size() : 0;
        EXPECT_TRUE(e.has("folder dir " + std::to_string(base))) << e.events.front();
        EXPECT_EQ(e.totalAtStart, 12u + 14 + 14 + 14);
        EXPECT_EQ(e.events.back(), "decodeFinished");
    }
}

// Writers that stream (Info-ZIP's zip reading a pipe, Python's zipfile with force_zip64)
// state 4.5 for entries whose ZIP64 fields are in the local header alone, or that need none.
TEST(ZipReaderZip64, Version45EntriesWithoutCentralZip64FieldsAreRead) {
    Entry plain{"plain.txt", "plain", 0, 0, 45};
    Entry localOnly{"local.txt", "local", 8, 0, 0x032D};
    localOnly.localExtra = testzip::zip64Block({5, 10});
    std::string archive = testzip::build({plain, localOnly});
    // Mark the second local header's sizes as moved to its ZIP64 field.
    const std::size_t second = archive.find(std::string("PK\x03\x04", 4), 1);
    put32(archive, second + 18, 0xFFFFFFFF);
    put32(archive, second + 22, 0xFFFFFFFF);
    Extraction e(archive);
    e.run();
    EXPECT_EQ(e.content("plain.txt"), "plain");
    EXPECT_EQ(e.content("local.txt"), "local");
}

TEST(ZipReaderZip64, RefusalsAndDamage) {
    Entry zip64Entry{"a.txt", "a"};
    zip64Entry.zip64 = true;
    zip64Entry.versionNeeded = 45;
    const std::string multiPart =
        "expansion of segmented multi-part archives not supported by zip reader";
    struct Case {
        const char* description;
        std::string archive;
        std::string message;
    };
    std::vector<Case> cases;
    {
        testzip::Options options;
        options.zip64 = true;
        options.zip64DiskNumber = 1;
        cases.push_back(
            {"ZIP64 end record on disk 1", testzip::build({zip64Entry}, options), multiPart});
        options.zip64DiskNumber = 0;
        options.zip64TotalDisks = 2;
        cases.push_back(
            {"locator counts two disks", testzip::build({zip64Entry}, options), multiPart});
    }
    {
        testzip::Options options;
        options.zip64 = true;
        std::string archive = testzip::build({zip64Entry}, options);
        // The locator's offset of the ZIP64 end record, 12 bytes before the end record.
        const std::size_t locatorOffset = archive.size() - 22 - 20 + 8;
        put32(archive, locatorOffset, 5);
        cases.push_back({"locator pointing at no ZIP64 end record", archive,
                         "cannot locate the central directory in zip reader"});
    }
    {
        Entry entry = zip64Entry;
        entry.zip64 = false;
        entry.centralExtra = testzip::zip64Block({1});  // too short for three values
        std::string archive = testzip::build({entry});
        // Mark the central sizes and offset as moved.
        const std::size_t central = centralDirectoryStart(archive);
        for (std::size_t field : {20u, 24u, 42u}) put32(archive, central + field, 0xFFFFFFFF);
        cases.push_back({"ZIP64 field too short for what the header marks", archive,
                         "cannot locate a local header in zip reader"});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.description);
        Extraction e(c.archive);
        try {
            e.run();
            ADD_FAILURE() << "extracted";
        } catch (const generic::exception& caught) {
            EXPECT_EQ(caught.message(), c.message);
        }
        EXPECT_TRUE(e.tree().empty());
    }
}

// More entries than the classic end record can count. Only the last file is approved, so
// that the test writes one file while the reader still walks every entry.
TEST(ZipReaderZip64, MoreThan65535Entries) {
    constexpr std::uint32_t COUNT = 65537;
    std::vector<Entry> entries;
    entries.reserve(COUNT);
    for (std::uint32_t i = 0; i < COUNT; ++i) entries.emplace_back(std::to_string(i), "x");
    entries.back().data = "the last one";
    testzip::Options options;
    options.zip64 = true;
    Extraction e(testzip::build(entries, options));
    std::uint32_t approved = 0;
    std::uint32_t asked = 0;
    e.onItem = [&](std::uint32_t) { return ++asked == COUNT && ++approved > 0; };
    e.run();
    EXPECT_EQ(asked, COUNT);
    EXPECT_EQ(approved, 1u);
    EXPECT_EQ(std::count_if(e.events.begin(), e.events.end(),
                            [](const std::string& event) { return event.rfind("file ", 0) == 0; }),
              COUNT);
    EXPECT_EQ(e.tree(), std::vector<std::string>{"65536"});
    EXPECT_EQ(e.content("65536"), "the last one");
    EXPECT_EQ(e.totalAtStart, COUNT - 1 + 12);
}

// ---- hostile archives ----

// Every path under the temporary folder must be the archive or lie in the output folder.
// Everything in the temporary folder is the archive, a folder on the way to the destination,
// or lies under the destination.
void expectNothingOutside(const Extraction& e) {
    const fs::path destination = fs::relative(e.out, e.dir.native());
    for (const auto& item : fs::recursive_directory_iterator(e.dir.native())) {
        const fs::path relative = fs::relative(item.path(), e.dir.native());
        const auto [under, rest] =
            std::mismatch(destination.begin(), destination.end(), relative.begin(), relative.end());
        const bool onTheWay = rest == relative.end();  // the destination or a folder above it
        const bool inside = under == destination.end();
        EXPECT_TRUE(relative == "archive.zip" || onTheWay || inside) << relative.generic_string();
    }
}

// Deep enough that a name climbing four levels out of the destination still lands inside
// the temporary folder, where expectNothingOutside() sees it.
const fs::path DEEP_DESTINATION = "1/2/3/4/5/out";

TEST(ZipReaderHostile, EndsCleanlyAndWritesOnlyUnderTheDestination) {
    struct Case {
        std::string description;
        std::string archive;
        std::vector<std::string> expected;  // the files under the destination afterwards
    };
    std::vector<Case> cases;
    struct NameCase {
        const char* name;
        std::vector<std::string> expected;
    };
    const NameCase names[] = {
        {"../escape.txt", {"escape.txt"}},
        {"../../../../escape.txt", {"escape.txt"}},
        {"/abs.txt", {"abs.txt"}},
        {"\\abs.txt", {"abs.txt"}},
        {"C:\\Windows\\evil.txt", {"C/Windows/evil.txt"}},
        {"C:evil.txt", {"Cevil.txt"}},
        {"a/../../escape.txt", {"a/escape.txt"}},
        {"docs:stream", {"docsstream"}},
        {"CON", {"CON_1"}},
        {"nul.txt", {"nul_1.txt"}},
        {"COM1/inside.txt", {"COM1_1/inside.txt"}},
        // Trailing dots and blanks go as Windows drops them: what is left of these names
        // is nothing, the folder they are in.
        {"...", {"_1"}},
        {"..\\..\\x.txt", {"x.txt"}},
        {"./././x", {"x"}},
        {".../x.txt", {"x.txt"}},
        {".. /x.txt", {"x.txt"}},
        {". ./x.txt", {"x.txt"}},
        {"a/CON/b.txt", {"a/CON_1/b.txt"}},
        {"con:", {"con_1"}},
    };
    for (const NameCase& c : names)
        cases.push_back({c.name, testzip::build({{c.name, "hostile"}}), c.expected});
    {
        // The local header offset points into the central directory.
        Entry entry{"a.txt", "a"};
        entry.localHeaderOffset = 30 + 5 + 1;
        cases.push_back({"local offset into the directory", testzip::build({entry}), {}});
    }
    {
        Entry first{"one.txt", "shared data"};
        Entry second{"two.txt", "shared data"};
        second.localHeaderOffset = 0;
        cases.push_back({"overlapping entries", testzip::build({first, second}), {}});
    }
    {
        std::string archive = testzip::build({{"big.txt", "tiny"}});
        // Compressed size in the local header: far beyond the end of the file.
        archive[18] = '\xFF', archive[19] = '\xFF', archive[20] = '\xFF', archive[21] = '\x7F';
        cases.push_back({"compressed size beyond the file", archive, {}});
    }
    {
        Entry entry{"huge.txt", "small", 8};
        entry.uncompressedSize = 0xFFFFFFFF;
        cases.push_back({"uncompressed size 4 GiB - 1", testzip::build({entry}), {"huge.txt"}});
    }
    {
        testzip::Options options;
        options.totalEntries = 65535;
        cases.push_back({"65,535 entries claimed", testzip::build({{"a", "a"}}, options), {}});
    }
    {
        std::string archive = testzip::build({{"a.txt", "abc"}});
        archive.resize(archive.size() - 30);
        cases.push_back({"directory cut short", archive + std::string("PK\x05\x06", 4), {}});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.description);
        Extraction e(c.archive, 0, DEEP_DESTINATION);
        try {
            e.run();
        } catch (const generic::exception&) {
            // A clean refusal is as good as a safe extraction.
        }
        std::vector<std::string> files;
        for (const auto& item : fs::recursive_directory_iterator(e.out))
            if (item.is_regular_file())
                files.push_back(fs::relative(item.path(), e.out).generic_string());
        EXPECT_EQ(files, c.expected);
        expectNothingOutside(e);
    }
}

}  // namespace
}  // namespace engine5
