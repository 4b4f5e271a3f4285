// The ZIP reader through the engine, as the application drives it (open, decode, close), on
// archives built field by field: listing.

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

// ---- listing ----

TEST(ZipReaderScan, ListsNamesFoldersTotalsAndIdentifiers) {
    // The last entry's empty name does not end in a slash, so it is listed as a file. Method 8
    // puts the 20 bytes of b.bin in a stored Deflate block, which adds 5 bytes: the next entry
    // starts at 83 + 30 + 5 + 25 = 143.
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
    // The total counts uncompressed sizes, 0 + 10 + 20 + 3, so the 5 bytes of the Deflate block
    // are not in it.
    EXPECT_EQ(e.engine.archiveInfo.read().totalUncompressed.read(), 33u);
}

// locateCentralDirectory() tries the start offset plus the stored offset first, then the stored
// offset alone. When offsets count from the file's start, the first sum counts the 12345 stub
// bytes twice and lands past the end of this small file, so the second is taken.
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
    // The first case needs its stub: scan() returns without an error for an end record at position
    // 0, but goes on from one at 1002 to look for the directory, and finds no central header. The
    // other two already fail in the search for the end record.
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

// With no ZIP64 locator before the end record, the archive is read as a classic one. The inserted
// bytes keep the directory from ending at the end record, so locateCentralDirectory() settles for
// the position where a header reads. The entry is listed, and only the signature check after the
// loop fails.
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
    // scan() raises scanStarted before the loop and asks for approval ahead of each header, so a
    // refusal at the first entry leaves a start without a finish.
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

}  // namespace
}  // namespace engine5
