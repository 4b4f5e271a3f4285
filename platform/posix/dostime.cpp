// MS-DOS date and time conversions of the stand-in. DOS fields are checked as Win32 checks
// them: a month 1-12, a day that exists in that month, hours 0-23, minutes 0-59 and at most
// 29 two-second units; anything else fails and leaves the output untouched.
#include "platform/posix/dostime.h"

#include "platform/posix/last_error.h"

#include <cerrno>
#include <cstdint>
#include <ctime>

#include "platform/posix/standin.h"

namespace {

using standin::DAYS_1601_TO_1970;
using standin::SECONDS_PER_DAY;
using standin::TICKS_PER_SECOND;

bool isLeapYear(int year) {
    // A century year is leap only when divisible by 400, so 1900 has no 29 February and 2000 has
    // one.
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

// The month must be 1 to 12, since month - 1 indexes the table unchecked. Callers test the month
// earlier in the same || chain, which stops before this call when the month is bad.
int daysInMonth(int year, int month) {
    static const int lengths[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && isLeapYear(year) ? 29 : lengths[month - 1];
}

// Days since 1970-01-01 of a proleptic Gregorian date. Years are shifted to start in March so
// that the leap day is the last day of its year.
std::int64_t daysFromCivil(int year, int month, int day) {
    const int shiftedYear = month <= 2 ? year - 1 : year;
    // Integer division truncates toward zero, so negative years are first moved down by 399 to
    // round toward the earlier 400-year era: -1 gives -400 / 400 = -1, leaving yearOfEra at 399.
    const int era = (shiftedYear >= 0 ? shiftedYear : shiftedYear - 399) / 400;
    const int yearOfEra = shiftedYear - era * 400;
    const int monthFromMarch = (month + 9) % 12;
    // From March on, month lengths repeat in runs of five months totalling 153 days. The formula
    // yields the days before the month: 31 for April (index 1), 61 for May (index 2).
    const int dayOfYear = (153 * monthFromMarch + 2) / 5 + day - 1;
    const int dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    // An era has 146097 days, and 719468 is the distance from 0000-03-01 to 1970-01-01. That date
    // gives era 4 and dayOfEra 135080, and 4 * 146097 + 135080 - 719468 = 0.
    return static_cast<std::int64_t>(era) * 146097 + dayOfEra - 719468;
}

struct CivilDate {
    int year;
    int month;
    int day;
};

// The inverse of daysFromCivil.
CivilDate civilFromDays(std::int64_t days) {
    days += 719468;
    const std::int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    const int dayOfEra = static_cast<int>(days - era * 146097);
    // The divisions take out the leap days so that what remains divides by 365. The last term
    // matters only on the final day of an era: 146096 - 100 + 4 - 1 = 145999 gives year 399, where
    // 146000 would give 400.
    const int yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const int dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const int monthFromMarch = (5 * dayOfYear + 2) / 153;
    CivilDate date;
    date.day = dayOfYear - (153 * monthFromMarch + 2) / 5 + 1;
    date.month = monthFromMarch < 10 ? monthFromMarch + 3 : monthFromMarch - 9;
    // January and February belong to the shifted year that began the March before, so the calendar
    // year is one higher. Day 0 gives shifted year 1969 and month 1, hence 1970.
    date.year = static_cast<int>(era * 400 + yearOfEra) + (date.month <= 2 ? 1 : 0);
    return date;
}

std::uint64_t toTicks(const FILETIME& time) {
    // The high half is widened before the shift; shifting a 32-bit value by 32 would be undefined.
    return time.dwLowDateTime | static_cast<std::uint64_t>(time.dwHighDateTime) << 32;
}

FILETIME fromTicks(std::uint64_t ticks) {
    FILETIME time;
    time.dwLowDateTime = static_cast<DWORD>(ticks);
    time.dwHighDateTime = static_cast<DWORD>(ticks >> 32);
    return time;
}

// Seconds east of UTC of the local time zone at this moment.
std::int64_t currentZoneOffset() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    // If the zone cannot be read, local time is treated as UTC.
    if (localtime_r(&now, &local) == nullptr) return 0;
    return local.tm_gmtoff;
}

// ticks + seconds, failing (false) when the result leaves the range of a FILETIME.
bool shiftTicks(std::uint64_t ticks, std::int64_t seconds, std::uint64_t& result) {
    // The sign is split off so that the range checks below can work on unsigned values.
    const std::uint64_t magnitude =
        static_cast<std::uint64_t>(seconds < 0 ? -seconds : seconds) * TICKS_PER_SECOND;
    if (seconds >= 0) {
        // Comparing with the room left avoids computing a sum that could already have wrapped. On
        // failure the result is not written.
        if (ticks > UINT64_MAX - magnitude) return false;
        result = ticks + magnitude;
    } else {
        if (ticks < magnitude) return false;
        result = ticks - magnitude;
    }
    return true;
}

}  // namespace

BOOL WINAPI DosDateTimeToFileTime(WORD fatDate, WORD fatTime, LPFILETIME fileTime) {
    // The date packs seven bits of year, four of month and five of day: 0x5021 is 40, 1, 1, or
    // 2020-01-01. The time packs five bits of hours, six of minutes and five of two-second units:
    // 0x7BEF is 15:31:30.
    const int year = 1980 + (fatDate >> 9);
    const int month = (fatDate >> 5) & 0x0F;
    const int day = fatDate & 0x1F;
    const int hours = fatTime >> 11;
    const int minutes = (fatTime >> 5) & 0x3F;
    const int seconds = (fatTime & 0x1F) * 2;
    if (month < 1 || month > 12 || day < 1 || day > daysInMonth(year, month)) return FALSE;
    if (hours > 23 || minutes > 59 || seconds > 59) return FALSE;
    const std::int64_t days = DAYS_1601_TO_1970 + daysFromCivil(year, month, day);
    const std::int64_t total = days * SECONDS_PER_DAY + hours * 3600 + minutes * 60 + seconds;
    *fileTime = fromTicks(static_cast<std::uint64_t>(total) * TICKS_PER_SECOND);
    return TRUE;
}

BOOL WINAPI FileTimeToDosDateTime(const FILETIME* fileTime, WORD* fatDate, WORD* fatTime) {
    // Fractions of a second are dropped here, and the packing below halves the seconds, so a time
    // ending in :31.9 is stored as 15 units and reads back as :30.
    const std::int64_t total = static_cast<std::int64_t>(toTicks(*fileTime) / TICKS_PER_SECOND);
    const std::int64_t days = total / SECONDS_PER_DAY;
    const std::int64_t secondsOfDay = total % SECONDS_PER_DAY;
    const CivilDate date = civilFromDays(days - DAYS_1601_TO_1970);
    // Seven bits of years from 1980.
    if (date.year < 1980 || date.year > 1980 + 127) return FALSE;
    const int hours = static_cast<int>(secondsOfDay / 3600);
    const int minutes = static_cast<int>(secondsOfDay / 60 % 60);
    const int seconds = static_cast<int>(secondsOfDay % 60);
    *fatDate = static_cast<WORD>((date.year - 1980) << 9 | date.month << 5 | date.day);
    *fatTime = static_cast<WORD>(hours << 11 | minutes << 5 | seconds / 2);
    return TRUE;
}

BOOL WINAPI LocalFileTimeToFileTime(const FILETIME* localFileTime, LPFILETIME fileTime) {
    std::uint64_t utc = 0;
    // Local time is UTC plus the offset, so the offset is subtracted: two hours east, 14:00 local
    // becomes 12:00 UTC.
    if (!shiftTicks(toTicks(*localFileTime), -currentZoneOffset(), utc)) return FALSE;
    *fileTime = fromTicks(utc);
    return TRUE;
}

BOOL WINAPI FileTimeToLocalFileTime(const FILETIME* fileTime, LPFILETIME localFileTime) {
    std::uint64_t local = 0;
    if (!shiftTicks(toTicks(*fileTime), currentZoneOffset(), local)) return FALSE;
    *localFileTime = fromTicks(local);
    return TRUE;
}

// The calendar form spans the years 1601 to 30827, as Windows', and takes milliseconds.
BOOL WINAPI FileTimeToSystemTime(const FILETIME* fileTime, LPSYSTEMTIME systemTime) {
    const std::uint64_t ticks = toTicks(*fileTime);
    // Windows refuses file times with the top bit set.
    if (ticks >> 63) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    const std::int64_t total = static_cast<std::int64_t>(ticks / TICKS_PER_SECOND);
    const std::int64_t days = total / SECONDS_PER_DAY;
    const std::int64_t secondsOfDay = total % SECONDS_PER_DAY;
    const CivilDate date = civilFromDays(days - DAYS_1601_TO_1970);
    systemTime->wYear = static_cast<WORD>(date.year);
    systemTime->wMonth = static_cast<WORD>(date.month);
    // 1601-01-01 was a Monday.
    systemTime->wDayOfWeek = static_cast<WORD>((days + 1) % 7);
    systemTime->wDay = static_cast<WORD>(date.day);
    systemTime->wHour = static_cast<WORD>(secondsOfDay / 3600);
    systemTime->wMinute = static_cast<WORD>(secondsOfDay / 60 % 60);
    systemTime->wSecond = static_cast<WORD>(secondsOfDay % 60);
    // The remainder within the second is in 100-nanosecond ticks, 10000 to a millisecond: 1234567
    // gives 123, and the rest is lost.
    systemTime->wMilliseconds = static_cast<WORD>(ticks % TICKS_PER_SECOND / 10000);
    return TRUE;
}

BOOL WINAPI SystemTimeToFileTime(const SYSTEMTIME* systemTime, LPFILETIME fileTime) {
    const SYSTEMTIME& t = *systemTime;
    // wDayOfWeek is neither checked nor used. The lower bound of 1601 keeps the day count below
    // from going negative before its unsigned cast.
    if (t.wYear < 1601 || t.wYear > 30827 || t.wMonth < 1 || t.wMonth > 12 || t.wDay < 1 ||
        t.wDay > daysInMonth(t.wYear, t.wMonth) || t.wHour > 23 || t.wMinute > 59 ||
        t.wSecond > 59 || t.wMilliseconds > 999) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    const std::int64_t days = DAYS_1601_TO_1970 + daysFromCivil(t.wYear, t.wMonth, t.wDay);
    const std::int64_t seconds =
        days * SECONDS_PER_DAY + t.wHour * 3600 + t.wMinute * 60 + t.wSecond;
    *fileTime = fromTicks(static_cast<std::uint64_t>(seconds) * TICKS_PER_SECOND +
                          t.wMilliseconds * std::uint64_t{10000});
    return TRUE;
}

BOOL WINAPI TzSpecificLocalTimeToSystemTime(const TIME_ZONE_INFORMATION* timeZone,
                                            const SYSTEMTIME* localTime, LPSYSTEMTIME utcTime) {
    // Filled only to reuse the field checks of SystemTimeToFileTime; mktime would otherwise
    // normalize a date such as 30 February instead of rejecting it.
    FILETIME check{};
    if (timeZone != nullptr || !SystemTimeToFileTime(localTime, &check)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    std::tm local{};
    // struct tm counts years from 1900 and months from 0.
    local.tm_year = localTime->wYear - 1900;
    local.tm_mon = localTime->wMonth - 1;
    local.tm_mday = localTime->wDay;
    local.tm_hour = localTime->wHour;
    local.tm_min = localTime->wMinute;
    local.tm_sec = localTime->wSecond;
    // The zone decides whether daylight saving applied on that date.
    local.tm_isdst = -1;
    // Cleared first because a value left by an earlier call would make a valid result of -1 look
    // like a failure.
    errno = 0;
    const std::time_t utcSeconds = std::mktime(&local);
    // -1 is also the last second of 1969; only errno tells a failure.
    const std::int64_t sinceEpoch1601 = DAYS_1601_TO_1970 * SECONDS_PER_DAY + utcSeconds;
    // A valid local time can still fall before 1601 in UTC: 1601-01-01 00:30, one hour east, gives
    // -1800 seconds, which no FILETIME can hold.
    if ((utcSeconds == static_cast<std::time_t>(-1) && errno != 0) || sinceEpoch1601 < 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // struct tm has no milliseconds, so they are carried over from the input.
    const std::uint64_t ticks = static_cast<std::uint64_t>(sinceEpoch1601) * TICKS_PER_SECOND +
                                localTime->wMilliseconds * std::uint64_t{10000};
    const FILETIME result = fromTicks(ticks);
    // Converting back also fills in the weekday of the UTC date, which may differ from the local
    // one. The input has been fully read by now, so both pointers may name the same structure.
    return FileTimeToSystemTime(&result, utcTime);
}
