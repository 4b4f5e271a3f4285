// The archive locator on files laid out by hand: markers at and off 512-byte boundaries, below
// and at the 512 KiB limit, cut off by the end of the file, files of gigabytes, and a file that
// cannot be opened.
#include "app/marked_executable_parser.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

#include "errors/generic_exception.h"
#include "platform/win32.h"
#include "tests/support/test_failures.h"
#include "tests/support/test_marker.h"
#include "tests/support/test_support.h"

namespace {

const std::string& MARKER = testsupport::ARCHIVE_MARKER;

struct LocatorCase {
    const char* description;
    std::size_t fileSize;
    std::vector<std::size_t> markerOffsets;
    std::uint32_t expected;
};

const LocatorCase LOCATOR_CASES[] = {
    {"marker at offset 0: the same answer as no marker", 4096, {0}, 32},
    {"first of two markers wins", 4096, {1024, 2048}, 1056},
    {"marker at the last boundary below 512 KiB", 0x80000 + 1024, {0x80000 - 512}, 0x80000 - 480},
    {"marker at 512 KiB is past the search", 0x80000 + 1024, {0x80000}, 32},
    {"marker off a 512-byte boundary", 4096, {1000}, 32},
    {"marker ending exactly at the end of the file", 544, {512}, 544},
    {"marker cut short by the end of the file", 1024 + 16, {1024}, 32},
    {"no marker at all", 4096, {}, 32},
    {"empty file", 0, {}, 32},
};

class LocatorTest : public testing::TestWithParam<LocatorCase> {};

TEST_P(LocatorTest, FindsTheArchiveAfterTheFirstAlignedMarker) {
    const LocatorCase& c = GetParam();
    std::string bytes(c.fileSize, '\x55');
    for (std::size_t offset : c.markerOffsets) {
        std::size_t fits = std::min(MARKER.size(), c.fileSize - offset);
        bytes.replace(offset, fits, MARKER.substr(0, fits));
    }
    testsupport::TempDir dir;
    testsupport::writeFile(dir.native() / "marked.exe", bytes);

    app::MarkedExecutableParser parser;
    parser.open(dir.path("marked.exe"));
    EXPECT_EQ(parser.findArchive(), c.expected) << c.description;
    parser.close();
}

INSTANTIATE_TEST_SUITE_P(Layouts, LocatorTest, testing::ValuesIn(LOCATOR_CASES));

// Self-extractors of some hundred megabytes and more: only the first 512 KiB are looked at,
// so the size of the rest does not matter (a view of the whole file may not fit a 32-bit
// address space). Sparse files: the disk holds only the bytes written.
TEST(LocatorOpen, LargeFilesAreSearchedInTheirFirst512KiB) {
    struct LargeCase {
        const char* description;
        std::uint64_t fileSize;
        std::size_t markerOffset;
        std::uint32_t expected;
    };
    const LargeCase cases[] = {
        {"3 GiB", 3ull << 30, 1024, 1056},
        // The low 32 bits of the size are 1,100: the marker at 2,048 lies beyond them.
        {"4 GiB and 1,100 bytes", (4ull << 30) + 1100, 2048, 2080},
    };
    for (const LargeCase& c : cases) {
        testsupport::TempDir dir;
        const std::filesystem::path file = dir.native() / "large.exe";
        if (std::filesystem::space(dir.native()).available < c.fileSize) {
            GTEST_SKIP() << "not enough free disk space for a file of " << c.description;
        }
        testsupport::writeFile(file, std::string(c.markerOffset, '\x55') + MARKER);
        std::filesystem::resize_file(file, c.fileSize);

        app::MarkedExecutableParser parser;
        parser.open(dir.path("large.exe"));
        EXPECT_EQ(parser.findArchive(), c.expected) << c.description;
        parser.close();
    }
}

TEST(LocatorOpen, MissingFileIsReportedWithTheLocatorsKindAndMessage) {
    testsupport::TempDir dir;
    app::MarkedExecutableParser parser;
    EXPECT_EQ(testsupport::failureOf([&] { parser.open(dir.path("absent.exe")); }),
              (testsupport::Failure{"generic::exception", "MarkedExecutableParser",
                                    "cannot open the executable"}));
}

// Whether the file can be opened for reading and writing with no sharing at all: only when no
// handle of this process or another holds it.
bool opensExclusively(const std::string& path) {
    HANDLE file = CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    CloseHandle(file);
    return true;
}

TEST(LocatorOpen, FileStaysReadableByOthersAndIsReleasedOnClose) {
    testsupport::TempDir dir;
    testsupport::writeFile(dir.native() / "marked.exe", std::string(1024, '\0') + MARKER + "PK");
    app::MarkedExecutableParser parser;
    parser.open(dir.path("marked.exe"));
    // Another reader may open the file while it is mapped (the engine opens it again later).
    EXPECT_EQ(testsupport::readFile(dir.native() / "marked.exe").size(), 1024u + 32u + 2u);
    EXPECT_EQ(parser.findArchive(), 1056u);
    EXPECT_FALSE(opensExclusively(dir.path("marked.exe"))) << "the parser holds no handle";
    parser.close();
    EXPECT_TRUE(opensExclusively(dir.path("marked.exe")));
    parser.close();
    EXPECT_NE(DeleteFileA(dir.path("marked.exe").c_str()), 0);
}

}  // namespace
