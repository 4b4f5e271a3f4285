#pragma once
// The 32-byte marker that stands in front of the archive appended to the stub. The stub keeps
// it only in a masked form: the locator searches the stub's own file from offset 0, so a plain
// copy at a 512-byte boundary of the code would be found before the real archive.

#include <array>
#include <cstddef>

namespace app {

constexpr std::size_t ARCHIVE_MARKER_SIZE = 32;
// The marker sits at a multiple of this from the start of the file.
constexpr std::size_t ARCHIVE_MARKER_ALIGNMENT = 512;

// True when the ARCHIVE_MARKER_SIZE bytes at `bytes` are the marker.
bool isArchiveMarker(const unsigned char* bytes);

// The marker itself, unmasked at run time, for the code that writes marked executables.
std::array<unsigned char, ARCHIVE_MARKER_SIZE> archiveMarker();

}  // namespace app
