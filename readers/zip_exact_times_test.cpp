// The ZIP reader through the engine: exact times from the NTFS and UT extra fields.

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

}  // namespace
}  // namespace engine5
