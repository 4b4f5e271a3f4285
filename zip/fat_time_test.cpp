// MS-DOS date and time to file times. Expected FILETIME values were worked out by hand from
// 116444736000000000, the FILETIME of 1970-01-01 00:00 UTC, and checked with Python's
// datetime; the same table runs on the POSIX stand-in and on Windows (under Wine).
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

#include "errors/generic_exception.h"
#include "tests/support/test_failures.h"
#include "zip/fat_time.h"

namespace {

using format::zip::FatTime;

struct ValidCase {
    const char* description;
    std::uint16_t date;
    std::uint16_t time;
    std::uint64_t localTime;
};

const ValidCase VALID_CASES[] = {
    {"1980-01-01 00:00:00, the first DOS date", 0x0021, 0x0000, 119600064000000000},
    {"2021-03-04 05:06:08 as Info-ZIP stored it", 0x5264, 0x28C4, 132593079680000000},
    {"leap day 2000-02-29 12:00:00", 0x285D, 0x6000, 125962992000000000},
    {"seconds field 29 is 58 seconds", 0x0021, 0x001D, 119600064580000000},
    {"2107-12-31 23:59:58, the last DOS date", 0xFF9F, 0xBF7D, 159992927980000000},
};

std::uint64_t asNumber(const FILETIME& time) {
    return time.dwLowDateTime | static_cast<std::uint64_t>(time.dwHighDateTime) << 32;
}

// Seconds east of UTC at the local moment `ticks` (a local file time), from the C library's
// own view of the local time zone and its rule for that date; none where the C library's
// time_t does not reach (Windows' mktime stops at 2038).
std::optional<std::int64_t> offsetSecondsAt(std::uint64_t ticks) {
    const std::int64_t localSeconds = static_cast<std::int64_t>(ticks / 10000000) - 11644473600LL;
    const std::time_t asUtc = static_cast<std::time_t>(localSeconds);
    std::tm fields = *std::gmtime(&asUtc);
    fields.tm_isdst = -1;
    const std::time_t utc = std::mktime(&fields);
    const std::int64_t offset = localSeconds - static_cast<std::int64_t>(utc);
    // No zone is a day or more away from UTC: such an answer is a time_t that wrapped.
    constexpr std::int64_t DAY = 86400;
    if (utc == static_cast<std::time_t>(-1) || offset >= DAY || offset <= -DAY) return std::nullopt;
    return offset;
}

TEST(FatTime, ConvertsToTheLocalFileTimeOfThatMoment) {
    for (const ValidCase& c : VALID_CASES) {
        SCOPED_TRACE(c.description);
        const FatTime converted(c.date, c.time);
        EXPECT_EQ(converted.localTime(), c.localTime);
        EXPECT_EQ(asNumber(converted.localFileTime()), c.localTime);
        EXPECT_EQ(asNumber(converted.utcFileTime()), converted.utcTime());
    }
}

TEST(FatTime, UtcDiffersFromLocalByTheZoneOffsetOfThatDate) {
    for (const ValidCase& c : VALID_CASES) {
        SCOPED_TRACE(c.description);
        const FatTime converted(c.date, c.time);
        const auto difference =
            static_cast<std::int64_t>(converted.localTime() - converted.utcTime());
        const std::optional<std::int64_t> offset = offsetSecondsAt(c.localTime);
        if (offset) {
            EXPECT_EQ(difference, *offset * 10000000);
        }
    }
}

#ifndef _WIN32
// Runs `body` with the stand-in's local time zone set to `zone`, and restores it.
template <typename Body>
void inZone(const char* zone, Body body) {
    const char* saved = std::getenv("TZ");
    const std::string previous = saved ? saved : "";
    setenv("TZ", zone, 1);
    tzset();
    body();
    if (saved)
        setenv("TZ", previous.c_str(), 1);
    else
        unsetenv("TZ");
    tzset();
}

// A zone three hours east of UTC without daylight saving: 1980-01-01 00:00 local is
// 1979-12-31 21:00 UTC.
TEST(FatTime, StandInSubtractsTheZoneOffset) {
    inZone("XYZ-3", [] {
        const FatTime converted(0x0021, 0x0000);
        EXPECT_EQ(converted.localTime(), 119600064000000000u);
        EXPECT_EQ(converted.utcTime(), 119600064000000000u - 3ull * 3600 * 10000000);
    });
}

// Berlin is an hour east of UTC in winter and two in summer, whatever the date today: unzip
// gives 10:34:56 UTC for 2021-06-15 12:34:56 there, and 11:00:00 UTC for 2021-01-15 12:00.
// Expected values from Python's datetime with zoneinfo.
TEST(FatTime, StandInAppliesTheDaylightSavingRuleOfTheDate) {
    inZone("Europe/Berlin", [] {
        EXPECT_EQ(FatTime(0x52CF, 0x645C).utcTime(), 132682268960000000u);  // summer
        EXPECT_EQ(FatTime(0x522F, 0x6000).utcTime(), 132551820000000000u);  // winter
    });
}
#endif

TEST(FatTime, RefusesFieldsThatAreNoDateOrTime) {
    const struct {
        const char* description;
        std::uint16_t date;
        std::uint16_t time;
        // Wine takes 29 February of any year (as 1 March); our stand-in refuses a day that
        // does not exist, so this row is checked on POSIX only.
        bool standInOnly = false;
    } cases[] = {
        {"month 0", 0x0001, 0x0000},
        {"month 13", 0x01A1, 0x0000},
        {"month 15", 0x01E1, 0x0000},
        {"day 0", 0x0020, 0x0000},
        {"all date bits clear", 0x0000, 0x0000},
        {"30 February 1980", 0x005E, 0x0000},
        {"29 February 1981, no leap year", 0x025D, 0x0000, true},
        {"31 April", 0x009F, 0x0000},
        {"hour 24", 0x0021, 0xC000},
        {"minute 60", 0x0021, 0x0780},
        {"seconds field 30 (60 seconds)", 0x0021, 0x001E},
        {"seconds field 31", 0x0021, 0x001F},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.description);
#ifdef _WIN32
        if (c.standInOnly) continue;
#endif
        EXPECT_EQ(testsupport::failureOf([&] { FatTime converted(c.date, c.time); }),
                  (testsupport::Failure{"generic::exception", "FAT time",
                                        "failed to convert FAT time to local time"}));
    }
}

}  // namespace
