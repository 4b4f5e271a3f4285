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

}  // namespace
