#pragma once
// Finds the archive appended to the stub: maps the first 512 KiB of the executable's file
// read-only and looks for the archive marker at every 512-byte boundary there. It reads
// nothing of the archive itself; the ZIP reader's own checks decide whether one follows.

#include <cstdint>
#include <string>

#include "platform/win32.h"

namespace app {

class MarkedExecutableParser {
public:
    MarkedExecutableParser() = default;
    ~MarkedExecutableParser();
    MarkedExecutableParser(const MarkedExecutableParser&) = delete;
    MarkedExecutableParser& operator=(const MarkedExecutableParser&) = delete;

    // Opens and maps the file; throws generic::exception "cannot open the executable".
    void open(const std::string& path);
    // The file offset just after the first marker found, or ARCHIVE_MARKER_SIZE when there is
    // none (as if the marker stood at offset 0).
    std::uint32_t findArchive() const;
    // Unmaps the view, then closes the mapping and the file. Closing twice does nothing.
    void close();

private:
    HANDLE file_ = INVALID_HANDLE_VALUE;
    HANDLE mapping_ = nullptr;
    const unsigned char* view_ = nullptr;
    // Bytes mapped from the file's start: its size, at most MARKER_SEARCH_LIMIT.
    std::uint32_t viewSize_ = 0;
};

// The marker is only looked for below this offset.
constexpr std::uint32_t MARKER_SEARCH_LIMIT = 0x80000;

constexpr char CANNOT_OPEN_EXECUTABLE[] = "cannot open the executable";
constexpr char MARKED_EXECUTABLE_PARSER_KIND[] = "MarkedExecutableParser";

}  // namespace app
