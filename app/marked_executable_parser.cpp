// Archive locator over a read-only mapping of the executable's own file.
#include "app/marked_executable_parser.h"

#include <algorithm>

#include "app/archive_marker.h"
#include "errors/generic_exception.h"
#include "io/file_name_calls.h"

namespace app {

MarkedExecutableParser::~MarkedExecutableParser() {
    close();
}

void MarkedExecutableParser::open(const std::string& path) {
    close();
    file_ = io::filenamecalls::createFile(path, GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING,
                                          FILE_ATTRIBUTE_NORMAL);
    if (file_ == INVALID_HANDLE_VALUE)
        generic::raise<generic::exception>(CANNOT_OPEN_EXECUTABLE, MARKED_EXECUTABLE_PARSER_KIND);
    // The search never looks past 512 KiB, so only that much is mapped: a view of a whole
    // self-extractor of some hundred megabytes may find no room in a 32-bit address space.
    DWORD sizeHigh = 0;
    SetLastError(NO_ERROR);  // a size whose low half is all ones answers like a failure
    const DWORD sizeLow = GetFileSize(file_, &sizeHigh);
    if (sizeLow == INVALID_FILE_SIZE && GetLastError() != NO_ERROR) {
        viewSize_ = 0;
    } else {
        viewSize_ = sizeHigh != 0 ? MARKER_SEARCH_LIMIT
                                  : std::min<std::uint32_t>(sizeLow, MARKER_SEARCH_LIMIT);
    }
    // Windows refuses to map a file of zero bytes; such a file holds no marker, so it is
    // searched as an empty view instead of failing.
    if (viewSize_ == 0) return;
    mapping_ = CreateFileMappingA(file_, nullptr, PAGE_READONLY, 0, 0, nullptr);
    if (mapping_ != nullptr)
        view_ = static_cast<const unsigned char*>(
            MapViewOfFile(mapping_, FILE_MAP_READ, 0, 0, viewSize_));
    if (view_ == nullptr) {
        close();
        generic::raise<generic::exception>(CANNOT_OPEN_EXECUTABLE, MARKED_EXECUTABLE_PARSER_KIND);
    }
}

std::uint32_t MarkedExecutableParser::findArchive() const {
    // The view ends with the file or at the search limit. A candidate counts only when its
    // whole marker lies inside the file; below the limit, one always lies inside the view.
    static_assert(MARKER_SEARCH_LIMIT % ARCHIVE_MARKER_ALIGNMENT == 0,
                  "the last candidate below the limit has room for a whole marker");
    for (std::uint32_t offset = 0; offset < viewSize_ && viewSize_ - offset >= ARCHIVE_MARKER_SIZE;
         offset += ARCHIVE_MARKER_ALIGNMENT) {
        if (isArchiveMarker(view_ + offset)) return offset + ARCHIVE_MARKER_SIZE;
    }
    return ARCHIVE_MARKER_SIZE;
}

void MarkedExecutableParser::close() {
    if (view_ != nullptr) UnmapViewOfFile(view_);
    view_ = nullptr;
    if (mapping_ != nullptr) CloseHandle(mapping_);
    mapping_ = nullptr;
    if (file_ != INVALID_HANDLE_VALUE) CloseHandle(file_);
    file_ = INVALID_HANDLE_VALUE;
    viewSize_ = 0;
}

}  // namespace app
