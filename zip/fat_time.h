#pragma once
// One MS-DOS date and time (as a ZIP record stores an entry's modification time, in local
// time) turned into Windows file times, local and UTC, with the time zone's rule for that
// date (daylight saving or not). The whole conversion happens at construction: an object
// exists only for a date and time that converted.

#include <cstdint>

#include "platform/win32.h"
#include "values/value.h"

namespace format {
namespace zip {

// The kind of the conversions' failures: a date and time in the archive that make no time.
const char* const FAT_TIME_KIND = "FAT time";

class FatTime {
public:
    // Date first, then time, as a record's modDate and modTime. Throws generic::exception
    // (kind "FAT time") when either conversion fails.
    FatTime(std::uint16_t date, std::uint16_t time);

    const FILETIME& localFileTime() const { return localFileTime_.read(); }
    // The local file time as one number: low half + 2^32 x high half.
    std::uint64_t localTime() const { return localTime_.read(); }
    const FILETIME& utcFileTime() const { return utcFileTime_.read(); }
    std::uint64_t utcTime() const { return utcTime_.read(); }

private:
    engine5::Value<FILETIME> localFileTime_;
    engine5::Value<std::uint64_t> localTime_;
    engine5::Value<FILETIME> utcFileTime_;
    engine5::Value<std::uint64_t> utcTime_;
};

}  // namespace zip
}  // namespace format
