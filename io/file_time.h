#pragma once
// FILETIME as one unsigned 64-bit number of 100 ns intervals since 1601-01-01, the form in
// which the system passes times around, and back; and how far that epoch lies from the Unix
// one. No time zone arithmetic here.

#include <cstdint>

#include "platform/win32.h"

namespace io {

// FILETIME counts 100 ns intervals from 1601-01-01; Unix time counts seconds from 1970-01-01.
constexpr std::uint64_t TICKS_PER_SECOND = 10000000;
constexpr std::uint64_t SECONDS_1601_TO_1970 = 11644473600;       // 0x2B6109100
constexpr std::uint64_t TICKS_1601_TO_1970 = 116444736000000000;  // 0x019DB1DED53E8000
static_assert(SECONDS_1601_TO_1970 * TICKS_PER_SECOND == TICKS_1601_TO_1970,
              "the two epoch offsets must agree");

// The latest time a file can be given. Windows reads a FILETIME as a signed count and refuses
// the negative ones; all ones, which it takes, asks it to stop updating a handle's time.
constexpr std::uint64_t LATEST_FILE_TIME = 0x7FFFFFFFFFFFFFFF;

inline FILETIME toFileTime(std::uint64_t ticks) {
    FILETIME result;
    result.dwLowDateTime = static_cast<DWORD>(ticks);
    result.dwHighDateTime = static_cast<DWORD>(ticks >> 32);
    return result;
}

inline std::uint64_t fromFileTime(const FILETIME& time) {
    return (static_cast<std::uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
}

}  // namespace io
