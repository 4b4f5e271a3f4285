#pragma once
// MS-DOS date and time calls of the stand-in: the packed DOS fields to and from file times;
// local file times to and from UTC with the time zone's offset as it is now (the same offset
// for every date, daylight saving included, as the Win32 calls apply it); and the calendar
// form, whose local-to-UTC step applies the zone's rule for the date converted instead.
#include "platform/posix/types.h"

// Windows' zone description; the stand-in knows only the current zone, so callers pass null.
struct TIME_ZONE_INFORMATION;
typedef TIME_ZONE_INFORMATION* LPTIME_ZONE_INFORMATION;

BOOL WINAPI DosDateTimeToFileTime(WORD fatDate, WORD fatTime, LPFILETIME fileTime);
BOOL WINAPI FileTimeToDosDateTime(const FILETIME* fileTime, WORD* fatDate, WORD* fatTime);
BOOL WINAPI LocalFileTimeToFileTime(const FILETIME* localFileTime, LPFILETIME fileTime);
BOOL WINAPI FileTimeToLocalFileTime(const FILETIME* fileTime, LPFILETIME localFileTime);
BOOL WINAPI FileTimeToSystemTime(const FILETIME* fileTime, LPSYSTEMTIME systemTime);
BOOL WINAPI SystemTimeToFileTime(const SYSTEMTIME* systemTime, LPFILETIME fileTime);
// With a null zone: the local time read with the C library's rule for that date (mktime with
// tm_isdst = -1). Any other zone fails with ERROR_INVALID_PARAMETER.
BOOL WINAPI TzSpecificLocalTimeToSystemTime(const TIME_ZONE_INFORMATION* timeZone,
                                            const SYSTEMTIME* localTime, LPSYSTEMTIME utcTime);
