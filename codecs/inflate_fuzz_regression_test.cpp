// Replays the Inflate fuzz targets' seeds (fuzz/seeds/) and the inputs they once failed on
// (fuzz/regressions/), each through the same checks the fuzz targets make.
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "fuzz/test_inflate_harness.h"
#include "tests/support/test_support.h"

namespace {

namespace fs = std::filesystem;

fs::path fuzzDir() {
    return fs::path(__FILE__).parent_path().parent_path() / "fuzz";
}

void replay(const std::string& target, void (*run)(const std::uint8_t*, std::size_t)) {
    int replayed = 0;
    for (const char* kind : {"seeds", "regressions"}) {
        const fs::path folder = fuzzDir() / kind / target;
        if (!fs::is_directory(folder)) continue;
        for (const auto& file : fs::directory_iterator(folder)) {
            const std::string bytes = testsupport::readFile(file.path());
            SCOPED_TRACE(file.path().string());
            run(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
            ++replayed;
        }
    }
    if (replayed == 0) GTEST_SKIP() << "no fuzz inputs beside the sources";
}

TEST(InflateFuzzInputs, ReplayThroughInflate) {
    replay("inflate", inflatefuzz::runInflate);
}

TEST(InflateFuzzInputs, ReplayThroughTheDeflateDecoder) {
    replay("deflate_decoder", inflatefuzz::runDeflateDecoder);
}

}  // namespace
