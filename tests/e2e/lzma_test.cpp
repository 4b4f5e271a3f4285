// The real stub under Wine on LZMA and xz entries: archives that 7-Zip (LZMA with and without
// the end marker, XZ, and Deflate64 and BZip2 besides), Info-ZIP zip (bzip2) and Python's
// zipfile (ZIP_LZMA, ZIP_BZIP2) wrote, made before the test by make-lzma-archives, extract
// quietly to what `7zz x` extracted; xz streams of every check
// type, SHA-256 through the system's CNG, extract to their text; a damaged check ends with
// exit code 2 and leaves nothing.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/e2e/e2e_support.h"
#include "tests/support/test_lzma_streams.h"
#include "tests/support/test_support.h"
#include "tests/support/test_zip_builder.h"

namespace {

namespace fs = std::filesystem;
using namespace lzmastreams;

fs::path archives() {
    return e2e::fromUnix(ZIPSFX_E2E_LZMA_ARCHIVES);
}

class LzmaExtraction : public testing::TestWithParam<const char*> {
protected:
    testsupport::TempDir temp;
};

TEST_P(LzmaExtraction, ToolsArchiveExtractsAsSevenZipExtractsIt) {
    const std::string name = GetParam();
    const fs::path executable = temp.native() / "sfx.exe";
    e2e::makeMarkedExecutable(executable, testsupport::readFile(archives() / (name + ".zip")));
    const fs::path out = temp.native() / "out";
    fs::create_directories(out);
    ASSERT_EQ(e2e::runProgram(executable, "-q", out), 0);
    const auto ours = e2e::readTree(out);
    const auto expected = e2e::readTree(archives() / name);
    ASSERT_EQ(ours.size(), expected.size());
    for (const auto& [path, state] : expected) {
        SCOPED_TRACE(path);
        ASSERT_EQ(ours.count(path), 1u);
        EXPECT_TRUE(ours.at(path).bytes == state.bytes);
    }
}

INSTANTIATE_TEST_SUITE_P(Writers, LzmaExtraction,
                         testing::Values("7zz-lzma", "7zz-lzma-no-marker", "7zz-xz", "python-lzma",
                                         "7zz-deflate64", "7zz-bzip2", "infozip-bzip2",
                                         "python-bzip2"),
                         [](const testing::TestParamInfo<const char*>& info) {
                             std::string name;
                             for (const char c : std::string(info.param))
                                 if (c != '-') name += c;
                             return name;
                         });

testzip::Entry entry(const std::string& name, const std::string& packed, std::uint16_t method,
                     std::uint16_t flags = 0) {
    testzip::Entry made(name, TEXT, method, flags);
    made.packed = packed;
    return made;
}

TEST(LzmaChecks, XzStreamsOfEveryCheckExtract) {
    testsupport::TempDir temp;
    const fs::path executable = temp.native() / "sfx.exe";
    e2e::makeMarkedExecutable(
        executable,
        testzip::build({entry("none.txt", XZ_NONE, 95), entry("crc32.txt", XZ_CRC32, 95),
                        entry("crc64.txt", XZ_CRC64, 95), entry("sha256.txt", XZ_SHA256, 95),
                        entry("marked.txt", LZMA_MARKED, 14, 2)}));
    const fs::path out = temp.native() / "out";
    fs::create_directories(out);
    ASSERT_EQ(e2e::runProgram(executable, "-q", out), 0);
    for (const char* name : {"none.txt", "crc32.txt", "crc64.txt", "sha256.txt", "marked.txt"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(testsupport::readFile(out / name), TEXT);
    }
}

TEST(LzmaChecks, DamagedSha256CheckEndsWithExitCode2AndLeavesNothing) {
    testsupport::TempDir temp;
    std::string damaged = XZ_SHA256;
    damaged[24 + 40] ^= 1;  // the first byte of the block's check
    const fs::path executable = temp.native() / "sfx.exe";
    e2e::makeMarkedExecutable(executable, testzip::build({entry("sha256.txt", damaged, 95)}));
    const fs::path out = temp.native() / "out";
    fs::create_directories(out);
    EXPECT_EQ(e2e::runProgram(executable, "-q", out), 2);
    EXPECT_FALSE(fs::exists(out / "sha256.txt"));
}

}  // namespace
