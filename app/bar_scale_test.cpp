// The bar's value for positions of small and of very large payloads, and the reports that
// change nothing it shows.
#include "app/bar_scale.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <vector>

namespace {

constexpr std::uint64_t GIB = std::uint64_t(1) << 30;
constexpr std::uint64_t MB = 1000 * 1000;

struct Report {
    std::uint64_t position;  // the real position; the engine reports its low 32 bits
    std::optional<std::uint32_t> expected;
};

struct ScaleCase {
    const char* description;
    std::uint64_t total;
    std::vector<Report> reports;
};

// Expected values worked out by hand: position * 1000 / total, rounded down.
const ScaleCase CASES[] = {
    {"half of 1,000 bytes", 1000, {{500, 500u}, {1000, 1000u}}},
    {"below 1,000 bytes every byte counts", 99, {{1, 10u}, {50, 505u}, {99, 1000u}}},
    {"position 0 leaves the bar at 0", 1000, {{0, std::nullopt}, {1, 1u}}},
    {"the same value is not sent twice",
     1000000,
     {{16384, 16u}, {16900, std::nullopt}, {17000, 17u}}},
    {"a 4.5 GB payload is not full at 440 MB",
     4500 * MB,
     {{440 * MB, 97u}, {2250 * MB, 500u}, {4 * GIB - 1, 954u}}},
    {"positions past 4 GiB go on from there",
     4500 * MB,
     {{4 * GIB - 16384, 954u},
      {4 * GIB + 16384, std::nullopt},
      {4400 * MB, 977u},
      {4500 * MB, 1000u}}},
    {"a jump of almost 4 GiB in one report", 6 * GIB, {{GIB, 166u}, {5 * GIB - 1, 833u}}},
    {"beyond the total the bar stays full", 100, {{150, 1000u}, {200, std::nullopt}}},
    {"no total fills the bar at once", 0, {{0, std::nullopt}, {7, 1000u}}},
};

TEST(BarScale, PositionsScaleToTheBarsUnitsOfTheWholeTotal) {
    for (const ScaleCase& c : CASES) {
        SCOPED_TRACE(c.description);
        app::BarScale scale(c.total);
        for (const Report& report : c.reports) {
            SCOPED_TRACE(report.position);
            EXPECT_EQ(scale.update(static_cast<std::uint32_t>(report.position)), report.expected);
        }
    }
}

// The slow-down that repainting caused: 4.5 GB in reports every 16 KiB change the bar's value
// at most once per unit.
TEST(BarScale, AHugePayloadChangesTheBarAtMostOncePerUnit) {
    app::BarScale scale(4500 * MB);
    std::uint32_t changes = 0;
    for (std::uint64_t position = 0; position <= 4500 * MB; position += 16384)
        changes += scale.update(static_cast<std::uint32_t>(position)).has_value() ? 1 : 0;
    EXPECT_LE(changes, app::BarScale::UNITS);
    EXPECT_GE(changes, app::BarScale::UNITS - 1);
}

}  // namespace
