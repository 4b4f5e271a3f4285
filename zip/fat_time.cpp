// MS-DOS date and time to local and UTC file times, through the Win32 conversions alone:
// no time-zone logic of our own. The local-to-UTC step goes through the calendar form, where
// Windows applies the zone's rule for that date: LocalFileTimeToFileTime applies today's bias
// to every date and puts a summer time extracted in winter an hour off.
#include "zip/fat_time.h"

#include "errors/generic_exception.h"
#include "io/file_time.h"

namespace format {
namespace zip {

namespace {

const char* const TO_LOCAL_FAILED = "failed to convert FAT time to local time";
const char* const TO_UTC_FAILED = "failed to convert local time to UTC time";

}  // namespace

FatTime::FatTime(std::uint16_t date, std::uint16_t time) {
    FILETIME local{};
    if (DosDateTimeToFileTime(date, time, &local) == 0)
        generic::raise<generic::exception>(TO_LOCAL_FAILED, FAT_TIME_KIND);
    localFileTime_.set(local);
    localTime_.set(io::fromFileTime(local));

    SYSTEMTIME localCalendar{};
    SYSTEMTIME utcCalendar{};
    FILETIME utc{};
    if (FileTimeToSystemTime(&local, &localCalendar) == 0 ||
        TzSpecificLocalTimeToSystemTime(nullptr, &localCalendar, &utcCalendar) == 0 ||
        SystemTimeToFileTime(&utcCalendar, &utc) == 0)
        generic::raise<generic::exception>(TO_UTC_FAILED, FAT_TIME_KIND);
    utcFileTime_.set(utc);
    utcTime_.set(io::fromFileTime(utc));
}

}  // namespace zip
}  // namespace format
