#pragma once
// MS-DOS date and time calls of the stand-in: the packed DOS fields to and from file times,
// and local file times to and from UTC with the time zone's offset as it is now (the same
// offset for every date, daylight saving included, as the Win32 calls apply it).
#include "platform/posix/types.h"

BOOL WINAPI DosDateTimeToFileTime(WORD fatDate, WORD fatTime, LPFILETIME fileTime);
BOOL WINAPI FileTimeToDosDateTime(const FILETIME* fileTime, WORD* fatDate, WORD* fatTime);
BOOL WINAPI LocalFileTimeToFileTime(const FILETIME* localFileTime, LPFILETIME fileTime);
BOOL WINAPI FileTimeToLocalFileTime(const FILETIME* fileTime, LPFILETIME localFileTime);
