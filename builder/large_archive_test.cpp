// Archives past 4 GiB, made from a sparse file of 5 GiB that takes no room on the disk: the
// ZIP64 records of a stored and of a deflated entry as Python reads them (headers, CRC-32 of
// all data), Info-ZIP's listing, and mksfx itself, which streams the folder in little memory
// and whose check (the stub's engine) reads the ZIP64 records back. Each test skips when the
// disk lacks the room its output needs.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "builder/archive_offsets.h"
#include "builder/archive_sink.h"
#include "builder/output_checks.h"
#include "builder/zip_writer.h"
#include "tests/support/test_support.h"
#include "tests/support/test_zip_tools.h"

namespace builder {
namespace {

namespace fs = std::filesystem;
using testsupport::TempDir;
using testsupport::writeFile;

constexpr std::uint64_t BIG = 5ull << 30;  // 5 GiB
constexpr std::uint64_t FOUR_GIB = 4ull << 30;
constexpr unsigned ZIP64_ID = 0x0001;
constexpr unsigned TIME_ID = 0x5455;
// A head in front of the archive, as the stub stands in front of it in mksfx's output.
constexpr std::uint64_t HEAD_SIZE = 4096;

class LargeArchive : public ::testing::Test {
protected:
    // big.bin (5 GiB of zeros, sparse) and small.txt, which comes after it.
    void makeSource(std::uint64_t neededRoom) {
        const fs::space_info space = fs::space(work_.native());
        if (space.available < neededRoom)
            GTEST_SKIP() << "the disk has " << (space.available >> 20)
                         << " MiB free, the test needs " << (neededRoom >> 20) << " MiB";
        fs::create_directories(source());
        writeFile(source() / "big.bin", "");
        fs::resize_file(source() / "big.bin", BIG);
        writeFile(source() / "small.txt", "after the big one\n");
    }

    // The folder's archive behind HEAD_SIZE zero bytes, written as mksfx writes its output.
    fs::path writeArchive(Compression compression, int level) {
        const fs::path target = work_.native() / "out.zip";
        TemporaryOutput file(target.string());
        FileSink sink(file);
        const std::string head(HEAD_SIZE, '\0');
        sink.write(head.data(), static_cast<std::uint32_t>(head.size()));
        EXPECT_TRUE(
            writeFolderArchive(listFolder(source().string()), compression, level, sink).zip64);
        sink.finish(std::nullopt);
        file.commit();
        return target;
    }

    fs::path source() const { return work_.native() / "source"; }

    TempDir work_;
};

// Stored: both sizes of big.bin go to ZIP64 fields; small.txt's header then stands beyond
// 4 GiB, and so does the directory, which takes the ZIP64 end record.
TEST_F(LargeArchive, AStoredFileOf5GiB) {
    makeSource(BIG + (256 << 20));
    if (HasFatalFailure() || IsSkipped()) return;
    const fs::path archive = writeArchive(Compression::Store, 6);
    // Fixed parts of the records (local 30, central 46, ZIP64 end 56, locator 20, end 22),
    // names, extra fields (time 9, ZIP64 4 + 8 per value) and data.
    EXPECT_EQ(fs::file_size(archive), HEAD_SIZE + (30 + 7 + 20 + 9 + BIG) + (30 + 9 + 9 + 18) +
                                          (46 + 7 + 20 + 9) + (46 + 9 + 12 + 9) + 56 + 20 + 22);

    const std::vector<ziptools::PythonEntry> listed = ziptools::pythonEntries(archive);
    ASSERT_EQ(listed.size(), 2u);
    EXPECT_EQ(listed[0].name, "big.bin");
    EXPECT_EQ(listed[0].size, BIG);
    EXPECT_EQ(listed[0].compressedSize, BIG);
    EXPECT_EQ(listed[0].versionNeeded, 45u);
    EXPECT_EQ(listed[0].headerOffset, HEAD_SIZE);
    EXPECT_EQ(listed[0].extraIds, (std::vector<unsigned>{ZIP64_ID, TIME_ID}));
    EXPECT_EQ(listed[0].zip64Values, (std::vector<unsigned long long>{BIG, BIG}));
    EXPECT_EQ(listed[1].name, "small.txt");
    EXPECT_GT(listed[1].headerOffset, FOUR_GIB);
    EXPECT_EQ(listed[1].versionNeeded, 45u);
    EXPECT_EQ(listed[1].zip64Values, (std::vector<unsigned long long>{listed[1].headerOffset}));

    const ziptools::LocalHeader big = ziptools::localHeaderAt(archive, HEAD_SIZE);
    EXPECT_EQ(big.versionNeeded, 45u);
    EXPECT_EQ(big.compressedSize, 0xFFFFFFFFu);
    EXPECT_EQ(big.uncompressedSize, 0xFFFFFFFFu);
    EXPECT_EQ(big.zip64Values, (std::vector<unsigned long long>{BIG, BIG}));
    // The local header of an entry far out has no offset to give: no ZIP64 field.
    const ziptools::LocalHeader small = ziptools::localHeaderAt(archive, listed[1].headerOffset);
    EXPECT_EQ(small.extraIds, std::vector<unsigned>{TIME_ID});
    EXPECT_EQ(small.uncompressedSize, 18u);

    const ziptools::CommandResult listing =
        ziptools::run("unzip -l " + ziptools::shellQuoted(archive));
    EXPECT_EQ(listing.exitCode, 0) << listing.output;
    EXPECT_NE(listing.output.find("5368709120"), std::string::npos) << listing.output;
    EXPECT_EQ(ziptools::pythonTest(archive), "ok");
}

// Deflated: 5 GiB of zeros shrink to a few MiB, but the local header still gives both sizes
// in its ZIP64 field; the central header gives only the size that does not fit.
TEST_F(LargeArchive, ADeflatedFileOf5GiB) {
    makeSource(256 << 20);
    if (HasFatalFailure() || IsSkipped()) return;
    // Level 1: Deflate at level 6 takes about twice as long on this much data.
    const fs::path archive = writeArchive(Compression::Deflate, 1);
    EXPECT_LT(fs::file_size(archive), 64u << 20);

    const std::vector<ziptools::PythonEntry> listed = ziptools::pythonEntries(archive);
    ASSERT_EQ(listed.size(), 2u);
    EXPECT_EQ(listed[0].size, BIG);
    EXPECT_LT(listed[0].compressedSize, 64u << 20);
    EXPECT_EQ(listed[0].versionNeeded, 45u);
    EXPECT_EQ(listed[0].zip64Values, (std::vector<unsigned long long>{BIG}));
    const ziptools::LocalHeader big = ziptools::localHeaderAt(archive, HEAD_SIZE);
    EXPECT_EQ(big.zip64Values, (std::vector<unsigned long long>{BIG, listed[0].compressedSize}));
    // small.txt (stored: 18 bytes do not shrink) and the directory are close: classic records.
    EXPECT_EQ(listed[1].versionNeeded, 10u);
    EXPECT_TRUE(listed[1].zip64Values.empty());
    const ziptools::CommandResult listing =
        ziptools::run("unzip -l " + ziptools::shellQuoted(archive));
    EXPECT_NE(listing.output.find("5368709120"), std::string::npos) << listing.output;
    EXPECT_EQ(ziptools::pythonTest(archive), "ok");
}

// A later method in ZIP64: Zstandard (the fastest of them on this much data) states its own
// version, 6.3, which is above ZIP64's 4.5, and the archive still takes its ZIP64 records
// (the writer's answer says so) with the same fields as Deflate's. 7-Zip tests the entry.
TEST_F(LargeArchive, AZstandardFileOf5GiB) {
    if (!ziptools::installed("7zz")) GTEST_SKIP() << "7zz is not installed";
    makeSource(256 << 20);
    if (HasFatalFailure() || IsSkipped()) return;
    const fs::path archive = writeArchive(Compression::Zstd, 1);
    EXPECT_LT(fs::file_size(archive), 64u << 20);

    const std::vector<ziptools::PythonEntry> listed = ziptools::pythonEntries(archive);
    ASSERT_EQ(listed.size(), 2u);
    EXPECT_EQ(listed[0].size, BIG);
    EXPECT_EQ(listed[0].versionNeeded, 63u);
    EXPECT_EQ(listed[0].zip64Values, (std::vector<unsigned long long>{BIG}));
    const ziptools::LocalHeader big = ziptools::localHeaderAt(archive, HEAD_SIZE);
    EXPECT_EQ(big.versionNeeded, 63u);
    EXPECT_EQ(big.zip64Values, (std::vector<unsigned long long>{BIG, listed[0].compressedSize}));
    EXPECT_EQ(listed[1].versionNeeded, 10u);
    const ziptools::CommandResult test = ziptools::run("7zz t " + ziptools::shellQuoted(archive));
    EXPECT_EQ(test.exitCode, 0) << test.output;
}

// mksfx streams the 5 GiB folder into its output in little memory, and its check (the stub's
// engine in a test pass) reads the ZIP64 records and every byte back.
TEST_F(LargeArchive, MksfxStreamsTheFolderAndItsCheckReadsZip64) {
    makeSource(256 << 20);
    if (HasFatalFailure() || IsSkipped()) return;
    const fs::path output = work_.native() / "out.exe";
    const ziptools::CommandResult result =
        ziptools::run("/usr/bin/time -f 'peak %M KiB' " + ziptools::shellQuoted(ZIPSFX_MKSFX) +
                      " --stub " + ziptools::shellQuoted(ZIPSFX_PE_FIXTURE) + " --level 1 " +
                      ziptools::shellQuoted(output) + " " + ziptools::shellQuoted(source()));
    EXPECT_EQ(result.exitCode, 0) << result.output;
    EXPECT_FALSE(fs::exists(output.string() + ".mksfx-tmp"));
    // 5 GiB of zeros deflate to some MiB: the output is small, but its entry keeps the true
    // size in a ZIP64 field, which readers of the executable as a ZIP file see.
    EXPECT_LT(fs::file_size(output), 64u << 20);
    const std::vector<ziptools::PythonEntry> listed = ziptools::pythonEntries(output);
    ASSERT_EQ(listed.size(), 2u);
    EXPECT_EQ(listed[0].name, "big.bin");
    EXPECT_EQ(listed[0].size, BIG);
    EXPECT_EQ(listed[0].zip64Values, (std::vector<unsigned long long>{BIG}));
    EXPECT_EQ(listed[1].name, "small.txt");
    EXPECT_EQ(listed[1].size, 18u);
    const std::string::size_type peak = result.output.find("peak ");
    ASSERT_NE(peak, std::string::npos) << result.output;
    EXPECT_LE(std::stoull(result.output.substr(peak + 5)), 64u * 1024) << result.output;
}

}  // namespace
}  // namespace builder
