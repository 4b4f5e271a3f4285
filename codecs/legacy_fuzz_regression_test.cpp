// Replays the inputs on which the legacy methods' fuzz targets once failed (fuzz/regressions/
// <method>/), through the same harness the targets run. Each must end cleanly; under the
// sanitizers that also means without a bad memory access.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "fuzz/test_legacy_harness.h"
#include "tests/support/test_support.h"

namespace {

namespace fs = std::filesystem;

fs::path regressionsDir() {
    std::string source = __FILE__;
#ifdef _WIN32
    // Under Wine the Unix root is drive Z:.
    if (!source.empty() && source[0] == '/') source = "Z:" + source;
#endif
    return fs::path(source).parent_path().parent_path() / "fuzz" / "regressions";
}

struct Target {
    const char* method;
    void (*run)(const std::uint8_t*, std::size_t);
};

const Target TARGETS[] = {
    {"shrink", legacyfuzz::runShrink},
    {"reduce", legacyfuzz::runReduce},
    {"implode", legacyfuzz::runImplode},
};

TEST(LegacyFuzzRegressions, EveryKeptInputEndsCleanly) {
    if (!fs::is_directory(regressionsDir()))
        GTEST_SKIP() << "no fuzz/regressions folder beside the sources";
    int replayed = 0;
    for (const Target& target : TARGETS) {
        const fs::path folder = regressionsDir() / target.method;
        if (!fs::is_directory(folder)) continue;
        for (const auto& file : fs::directory_iterator(folder)) {
            SCOPED_TRACE(file.path().string());
            const std::string bytes = testsupport::readFile(file.path());
            target.run(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
            ++replayed;
        }
    }
    EXPECT_GT(replayed, 0);
}

}  // namespace
