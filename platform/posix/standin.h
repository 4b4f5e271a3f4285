#pragma once
// Pieces shared by the stand-in's own sources: the boundary between the system's paths and
// POSIX paths, the translation of errno values, and the descriptor behind a file handle (for
// sections that map files). Not part of the Win32 surface: never included through win32.h.

#include <cstdint>
#include <string>

#include "platform/posix/types.h"

namespace standin {

// FILETIME counts 100 ns intervals from 1601-01-01 (UTC); POSIX times count seconds from
// 1970-01-01, 134,774 days later.
constexpr std::int64_t TICKS_PER_SECOND = 10000000;
constexpr std::int64_t SECONDS_PER_DAY = 86400;
constexpr std::int64_t DAYS_1601_TO_1970 = 134774;
constexpr std::int64_t TICKS_1601_TO_1970 = DAYS_1601_TO_1970 * SECONDS_PER_DAY * TICKS_PER_SECOND;
static_assert(TICKS_1601_TO_1970 == 116444736000000000, "the FILETIME value of 1970-01-01");

// A path as the system writes it (backslashes) in the form POSIX calls take (slashes).
std::string posixPath(const char* systemPath);

// The Win32 error code that stands for a POSIX errno value.
DWORD errorFromErrno(int error);

// The POSIX file descriptor behind an open file handle of the stand-in, or -1.
int descriptorOf(HANDLE file);

// Whether denyWritesUnder() (faults.h) covers this POSIX path.
bool writesDenied(const std::string& posixPath);

// Keeps the command line (UTF-8) that GetCommandLineW answers; the POSIX start sets it.
void setCommandLine(const std::string& commandLine);

}  // namespace standin
