// Replays the Zstandard fuzz target's seeds and kept inputs (fuzz/seeds/zstd, fuzz/regressions/
// zstd) through its harness: each ends cleanly, the seeds decode, and the frames that ask for
// windows beyond the limit (window-*) are refused with the window's message before anything
// is allocated for them.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "codecs/zstd_decompressor.h"
#include "errors/algorithm_exception.h"
#include "fuzz/test_zstd_harness.h"
#include "stream/memory_input.h"
#include "tests/support/test_streams.h"
#include "tests/support/test_support.h"

namespace {

namespace fs = std::filesystem;

fs::path fuzzDir() {
    std::string source = __FILE__;
#ifdef _WIN32
    // Under Wine the Unix root is drive Z:.
    if (!source.empty() && source[0] == '/') source = "Z:" + source;
#endif
    return fs::path(source).parent_path().parent_path() / "fuzz";
}

TEST(ZstdFuzzRegressions, SeedsDecodeAndHugeWindowsAreRefused) {
    const fs::path seeds = fuzzDir() / "seeds" / "zstd";
    const fs::path regressions = fuzzDir() / "regressions" / "zstd";
    if (!fs::is_directory(seeds) || !fs::is_directory(regressions))
        GTEST_SKIP() << "no fuzz folders beside the sources";
    int decoded = 0, windows = 0;
    for (const auto& file : fs::directory_iterator(seeds)) {
        SCOPED_TRACE(file.path().string());
        const std::string bytes = testsupport::readFile(file.path());
        EXPECT_TRUE(
            zstdfuzz::runZstd(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
        ++decoded;
    }
    for (const auto& file : fs::directory_iterator(regressions)) {
        SCOPED_TRACE(file.path().string());
        const std::string bytes = testsupport::readFile(file.path());
        zstdfuzz::runZstd(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
        if (file.path().filename().string().rfind("window-", 0) != 0) continue;
        stream::MemoryInput input(bytes);
        stream::fakes::RecordingOutput output;
        algorithm::ZstdDecompressor decompressor;
        try {
            decompressor.process(input, output);
            ADD_FAILURE() << "decoded";
        } catch (const algorithm::Exception& failure) {
            EXPECT_NE(failure.message().find("window larger than 32 MiB"), std::string::npos)
                << failure.message();
        }
        ++windows;
    }
    EXPECT_GT(decoded, 0);
    EXPECT_GE(windows, 5);
}

}  // namespace
