// Replays the inputs that once broke a rule of the whole-archive fuzzer (kept in
// fuzz/whole_archive_regressions, which also seeds it): each must end cleanly under the
// sandbox's rules, within its time bound, and without decoding more than its bytes can hold.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "tests/hostile/extraction_sandbox.h"
#include "tests/hostile/watchdog.h"
#include "tests/support/test_support.h"

#ifndef ZIPSFX_WHOLE_ARCHIVE_REGRESSIONS
#define ZIPSFX_WHOLE_ARCHIVE_REGRESSIONS ""
#endif

namespace {

namespace fs = std::filesystem;

constexpr std::chrono::seconds CASE_BOUND{60};

// More than any method yields from valid data: Shrink's longest strings come to a few
// thousand bytes per input byte, Deflate's to about two thousand.
constexpr std::uint64_t DECODED_PER_ARCHIVE_BYTE = 8192;
constexpr std::uint64_t DECODED_SLACK = 1 << 20;

fs::path regressionsDir() {
    std::string path = ZIPSFX_WHOLE_ARCHIVE_REGRESSIONS;
#ifdef _WIN32
    // Wine maps the Unix root to drive Z:.
    path = "Z:" + path;
#endif
    return fs::path(path);
}

bool recordPosition(std::uint32_t position, void* highest) {
    std::uint32_t& value = *static_cast<std::uint32_t*>(highest);
    if (position > value) value = position;
    return true;
}

TEST(WholeArchiveRegressions, EveryKeptInputEndsCleanly) {
    std::vector<fs::path> inputs;
    for (const fs::directory_entry& entry : fs::directory_iterator(regressionsDir()))
        if (entry.is_regular_file()) inputs.push_back(entry.path());
    ASSERT_FALSE(inputs.empty()) << "no inputs in " << regressionsDir();

    hostile::Sandbox sandbox;
    hostile::Watchdog watchdog;
    for (const fs::path& input : inputs) {
        const std::string archive = testsupport::readFile(input);
        hostile::WatchedCase watched(watchdog, input.filename().string(), CASE_BOUND);
        std::uint32_t highest = 0;
        const hostile::Outcome outcome = sandbox.extract(archive, [&](engine5::Engine& engine) {
            engine.progress.connect(recordPosition, &highest);
        });
        EXPECT_EQ(sandbox.problems(), std::vector<std::string>())
            << input.filename() << ": " << outcome.describe();
        EXPECT_LE(highest, DECODED_SLACK + DECODED_PER_ARCHIVE_BYTE * archive.size())
            << input.filename() << ": bytes decoded";
    }
}

}  // namespace
