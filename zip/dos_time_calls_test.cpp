// The Win32 date and time calls that the records and the archive writer rely on, as one
// table for both builds: on POSIX it checks our stand-in, on Windows it shows that the
// stand-in's expectations are what Windows does.
#include <gtest/gtest.h>

#include <cstdint>

#include "platform/win32.h"

namespace {

FILETIME fileTime(std::uint64_t ticks) {
    FILETIME time;
    time.dwLowDateTime = static_cast<DWORD>(ticks);
    time.dwHighDateTime = static_cast<DWORD>(ticks >> 32);
    return time;
}

std::uint64_t asNumber(const FILETIME& time) {
    return time.dwLowDateTime | static_cast<std::uint64_t>(time.dwHighDateTime) << 32;
}

TEST(DosTimeCalls, FileTimeToDosFields) {
    const struct {
        const char* description;
        std::uint64_t ticks;
        WORD date;
        WORD time;
    } cases[] = {
        {"1980-01-01 00:00:00", 119600064000000000, 0x0021, 0x0000},
        {"2021-03-04 05:06:09, odd seconds round down", 132593079690000000, 0x5264, 0x28C4},
        {"2021-03-04 05:06:08.9999999", 132593079689999999, 0x5264, 0x28C4},
        {"2000-02-29 12:00:00", 125962992000000000, 0x285D, 0x6000},
        {"2107-12-31 23:59:59", 159992927990000000, 0xFF9F, 0xBF7D},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.description);
        const FILETIME time = fileTime(c.ticks);
        WORD date = 0;
        WORD dosTime = 0;
        ASSERT_NE(FileTimeToDosDateTime(&time, &date, &dosTime), 0);
        EXPECT_EQ(date, c.date);
        EXPECT_EQ(dosTime, c.time);
    }
}

TEST(DosTimeCalls, FileTimesOutsideTheDosYearsFail) {
    const struct {
        const char* description;
        std::uint64_t ticks;
        // Windows documents the failure past 2107; Wine wraps the year instead, so this row
        // is checked on POSIX only (the archive writer clamps such times itself).
        bool standInOnly = false;
    } cases[] = {
        {"1979-12-31 23:59:59", 119600063990000000},
        {"1970-01-01 00:00:00", 116444736000000000},
        {"2108-01-01 00:00:00", 159992928000000000, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.description);
#ifdef _WIN32
        if (c.standInOnly) continue;
#endif
        const FILETIME time = fileTime(c.ticks);
        WORD date = 0;
        WORD dosTime = 0;
        EXPECT_EQ(FileTimeToDosDateTime(&time, &date, &dosTime), 0);
    }
}

TEST(DosTimeCalls, DosFieldsToFileTimeAndBack) {
    const WORD dates[] = {0x0021, 0x5264, 0x285D, 0xFF9F, 0x0A4C};
    const WORD times[] = {0x0000, 0x28C4, 0xBF7D, 0x7F7D};
    for (WORD date : dates) {
        for (WORD time : times) {
            FILETIME converted;
            ASSERT_NE(DosDateTimeToFileTime(date, time, &converted), 0) << date << " " << time;
            WORD dateBack = 0;
            WORD timeBack = 0;
            ASSERT_NE(FileTimeToDosDateTime(&converted, &dateBack, &timeBack), 0);
            EXPECT_EQ(dateBack, date);
            EXPECT_EQ(timeBack, time);
        }
    }
}

TEST(DosTimeCalls, LocalAndUtcConversionsAreInverse) {
    const FILETIME utc = fileTime(132593079680000000);
    FILETIME local;
    ASSERT_NE(FileTimeToLocalFileTime(&utc, &local), 0);
    FILETIME back;
    ASSERT_NE(LocalFileTimeToFileTime(&local, &back), 0);
    EXPECT_EQ(asNumber(back), asNumber(utc));
}

// The calendar form the local-to-UTC step of the FAT times goes through. Expected fields
// from Python's datetime; 1601-01-01 was a Monday (day 1), 2021-03-04 a Thursday (day 4).
TEST(DosTimeCalls, FileTimeToCalendarAndBack) {
    const struct {
        const char* description;
        std::uint64_t ticks;
        SYSTEMTIME fields;   // year, month, day of week, day, hour, minute, second, ms
        std::uint64_t back;  // below a millisecond is lost
    } cases[] = {
        {"the epoch", 0, {1601, 1, 1, 1, 0, 0, 0, 0}, 0},
        {"2021-03-04 05:06:08.9999999",
         132593079689999999,
         {2021, 3, 4, 4, 5, 6, 8, 999},
         132593079689990000},
        {"leap day 2000-02-29 12:00",
         125962992000000000,
         {2000, 2, 2, 29, 12, 0, 0, 0},
         125962992000000000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.description);
        const FILETIME time = fileTime(c.ticks);
        SYSTEMTIME fields{};
        ASSERT_NE(FileTimeToSystemTime(&time, &fields), 0);
        EXPECT_EQ(fields.wYear, c.fields.wYear);
        EXPECT_EQ(fields.wMonth, c.fields.wMonth);
        EXPECT_EQ(fields.wDayOfWeek, c.fields.wDayOfWeek);
        EXPECT_EQ(fields.wDay, c.fields.wDay);
        EXPECT_EQ(fields.wHour, c.fields.wHour);
        EXPECT_EQ(fields.wMinute, c.fields.wMinute);
        EXPECT_EQ(fields.wSecond, c.fields.wSecond);
        EXPECT_EQ(fields.wMilliseconds, c.fields.wMilliseconds);
        FILETIME back{};
        ASSERT_NE(SystemTimeToFileTime(&fields, &back), 0);
        EXPECT_EQ(asNumber(back), c.back);
    }
    const SYSTEMTIME refused[] = {
        {2021, 13, 0, 1, 0, 0, 0, 0},    // month 13
        {2021, 1, 0, 1, 24, 0, 0, 0},    // hour 24
        {2021, 1, 0, 1, 0, 0, 0, 1000},  // 1000 ms
    };
    for (const SYSTEMTIME& fields : refused) {
        FILETIME out = fileTime(42);
        EXPECT_EQ(SystemTimeToFileTime(&fields, &out), 0) << fields.wMonth << " " << fields.wDay;
    }
}

}  // namespace
