// The real stub under Wine on Zstandard entries (method 93): frames of the zstd tool at levels
// 19, 3 without checksum and 1 with --long, made by tests/e2e/make-zstd-frames, extract quietly
// to their source; a frame asking for a window beyond the decoder's limit ends the run with
// exit code 2 and leaves no file of that entry.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/test_zstd_frames.h"
#include "tests/e2e/e2e_support.h"
#include "tests/support/test_support.h"
#include "tests/support/test_zip_builder.h"

namespace {

namespace fs = std::filesystem;

testzip::Entry zstdEntry(const std::string& name, const std::string& data,
                         const std::string& frames) {
    testzip::Entry entry{name, data, 93, 0, 63};
    entry.packed = frames;
    return entry;
}

TEST(ZstdStub, ZstdToolFramesExtractQuietlyToTheirSource) {
    const fs::path frames = e2e::fromUnix(ZIPSFX_E2E_ZSTD_FRAMES);
    const std::string source = testsupport::readFile(frames / "source.bin");
    const char* const kinds[] = {"level19", "level3-nocheck", "level1-long"};
    std::vector<testzip::Entry> entries{{"stored.txt", "stored"}};
    for (const char* kind : kinds)
        entries.push_back(zstdEntry(std::string(kind) + ".bin", source,
                                    testsupport::readFile(frames / (std::string(kind) + ".zst"))));
    testsupport::TempDir temp;
    const fs::path destination = temp.native() / "dest";
    const fs::path executable = temp.native() / "sfx.exe";
    e2e::makeMarkedExecutable(executable, testzip::build(entries),
                              {e2e::destinationResource(4, destination.string()), std::nullopt});
    ASSERT_EQ(e2e::runProgram(executable, "-q", temp.native()), 0);
    EXPECT_EQ(testsupport::readFile(destination / "stored.txt"), "stored");
    for (const char* kind : kinds) {
        SCOPED_TRACE(kind);
        EXPECT_TRUE(testsupport::readFile(destination / (std::string(kind) + ".bin")) == source);
    }
}

TEST(ZstdStub, AWindowBeyondTheLimitEndsWithExitCode2AndNoFile) {
    using namespace zstdtest;
    for (const std::string& frame :
         {windowed(16 << 3) + rawBlock("abc", true),
          frameHeader(0xA0, le(std::uint64_t{1} << 31, 4)) + rawBlock("abc", true)}) {
        testsupport::TempDir temp;
        const fs::path destination = temp.native() / "dest";
        const fs::path executable = temp.native() / "sfx.exe";
        e2e::makeMarkedExecutable(
            executable, testzip::build({{"first.txt", "1"}, zstdEntry("huge.bin", "abc", frame)}),
            {e2e::destinationResource(4, destination.string()), std::nullopt});
        EXPECT_EQ(e2e::runProgram(executable, "-q", temp.native()), 2);
        EXPECT_TRUE(fs::exists(destination / "first.txt"));
        EXPECT_FALSE(fs::exists(destination / "huge.bin"));
    }
}

}  // namespace
