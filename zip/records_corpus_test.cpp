// Every central header and local header of the real archives in the shared corpus reads and
// writes back to exactly the bytes the other tool stored.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>

#include "stream/memory_input.h"
#include "stream/memory_output.h"
#include "tests/support/test_support.h"
#include "zip/central_header.h"
#include "zip/end_header.h"
#include "zip/local_header.h"

namespace {

namespace fs = std::filesystem;
using format::zip::CentralHeader;
using format::zip::EndHeader;
using format::zip::LocalHeader;

struct Counts {
    int archives = 0;
    int centralHeaders = 0;
    int localHeaders = 0;
};

void roundTripArchive(const fs::path& path, Counts& counts) {
    const std::string data = testsupport::readFile(path);
    stream::MemoryInput input(data);
    EndHeader end;
    const std::uint64_t endPosition = end.findEndRecord(input);
    if (endPosition == EndHeader::NOT_FOUND) return;
    input.seek(endPosition);
    end.read(input, true);
    const std::uint32_t directorySize = end.centralDirectorySize.read();
    if (directorySize > endPosition) return;  // a ZIP64 archive or a damaged one
    const std::uint64_t directoryStart = endPosition - directorySize;
    // Whatever precedes the archive; zero when the stored offsets were adjusted to the file.
    const std::uint64_t base = directoryStart - end.centralDirectoryOffset.read();
    ++counts.archives;

    input.seek(directoryStart);
    for (unsigned entry = 0; entry < end.totalEntries.read(); ++entry) {
        SCOPED_TRACE("entry " + std::to_string(entry));
        const std::uint64_t start = input.tell();
        CentralHeader central;
        central.read(input, false);
        if (!central.isValid()) return;
        const std::uint64_t next = input.tell();
        ASSERT_EQ(next - start, central.size());
        stream::MemoryOutput written;
        central.write(written);
        EXPECT_EQ(written.bytes(), data.substr(start, next - start));
        ++counts.centralHeaders;

        const std::uint64_t localStart = base + central.localHeaderOffset.read();
        if (localStart + LocalHeader::FIXED_SIZE <= data.size()) {
            input.seek(localStart);
            LocalHeader local;
            local.read(input, false);
            if (local.isValid() && input.tell() <= data.size()) {
                stream::MemoryOutput localWritten;
                local.write(localWritten);
                EXPECT_EQ(localWritten.bytes(), data.substr(localStart, local.size()));
                ++counts.localHeaders;
            }
        }
        input.seek(next);
    }
}

TEST(ZipRecordsCorpus, RecordsOfRealArchivesWriteBackAsStored) {
    ZIPSFX_REQUIRE_CORPUS();
    Counts counts;
    for (const auto& folder : fs::directory_iterator(testsupport::corpusDir())) {
        // The damaged archives are for the reader's error handling, not for round trips.
        if (!folder.is_directory() || folder.path().filename() == "broken") continue;
        for (const auto& file : fs::directory_iterator(folder.path())) {
            if (!file.is_regular_file()) continue;
            SCOPED_TRACE(file.path().string());
            roundTripArchive(file.path(), counts);
        }
    }
    // The corpus holds dozens of archives with hundreds of entries; a handful would mean
    // the walk went wrong, not that the records are right.
    EXPECT_GT(counts.archives, 40);
    EXPECT_GT(counts.centralHeaders, 100);
    EXPECT_GT(counts.localHeaders, 100);
}

}  // namespace
