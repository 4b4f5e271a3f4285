#pragma once
// FILETIME as one unsigned 64-bit number of 100 ns intervals since 1601-01-01, the form in
// which the system passes times around, and back. No time zone or epoch arithmetic here.

#include <cstdint>

#include "platform/win32.h"

namespace io {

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
