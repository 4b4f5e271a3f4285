// MS-DOS date and time to file times. Expected FILETIME values were worked out by hand from
// 116444736000000000, the FILETIME of 1970-01-01 00:00 UTC, and checked with Python's
// datetime; the same table runs on the POSIX stand-in and on Windows (under Wine).
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <ctime>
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

// Seconds east of UTC now, from the C library's own view of the local time zone.
std::int64_t currentOffsetSeconds() {
    const std::time_t now = std::time(nullptr);
    std::tm utc = *std::gmtime(&now);
    utc.tm_isdst = -1;
    const std::time_t utcReadAsLocal = std::mktime(&utc);
    return static_cast<std::int64_t>(std::difftime(now, utcReadAsLocal));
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

TEST(FatTime, UtcDiffersFromLocalByTheCurrentZoneOffset) {
    const std::int64_t offset = currentOffsetSeconds();
    for (const ValidCase& c : VALID_CASES) {
        SCOPED_TRACE(c.description);
        const FatTime converted(c.date, c.time);
        const auto difference =
            static_cast<std::int64_t>(converted.localTime() - converted.utcTime());
        EXPECT_EQ(difference, offset * 10000000);
    }
}

#ifndef _WIN32
// The stand-in applies the zone's offset as it is now. A zone three hours east of UTC
// without daylight saving: 1980-01-01 00:00 local is 1979-12-31 21:00 UTC.
TEST(FatTime, StandInSubtractsTheZoneOffset) {
    const char* saved = std::getenv("TZ");
    const std::string previous = saved ? saved : "";
    setenv("TZ", "XYZ-3", 1);
    tzset();
    const FatTime converted(0x0021, 0x0000);
    if (saved) setenv("TZ", previous.c_str(), 1);
    else unsetenv("TZ");
    tzset();
    EXPECT_EQ(converted.localTime(), 119600064000000000u);
    EXPECT_EQ(converted.utcTime(), 119600064000000000u - 3ull * 3600 * 10000000);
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
