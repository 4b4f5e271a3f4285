#pragma once
// Test-only: the 32-byte marker in front of the archive, as published for the file layout and
// typed in independently of the code that makes it (app/archive_marker.cpp).

#include <string>

namespace testsupport {

inline const std::string ARCHIVE_MARKER(
    "\x9A\xC1\x89\xE7\x33\x0E\x26\xC6\x16\x70\xD8\x4C\xB1\x54\xF5\x10"
    "\x7E\xFB\x24\xDA\xBD\x4C\x11\x80\x0A\xBA\xAA\xF2\x50\xC4\x28\xD7",
    32);

}  // namespace testsupport
