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
    if (file_ == INVALID_HANDLE_VALUE) throw generic::exception(CANNOT_OPEN_EXECUTABLE, MARKED_EXECUTABLE_PARSER_KIND);
    // Only the low 32 bits: the search never looks past 512 KiB anyway.
    size_ = GetFileSize(file_, nullptr);
    if (size_ == INVALID_FILE_SIZE) size_ = 0;
    // Windows refuses to map a file of zero bytes; such a file holds no marker, so it is
    // searched as an empty view instead of failing.
    if (size_ == 0) return;
    mapping_ = CreateFileMappingA(file_, nullptr, PAGE_READONLY, 0, 0, nullptr);
    if (mapping_ != nullptr)
        view_ = static_cast<const unsigned char*>(MapViewOfFile(mapping_, FILE_MAP_READ, 0, 0, 0));
    if (view_ == nullptr) {
        close();
        throw generic::exception(CANNOT_OPEN_EXECUTABLE, MARKED_EXECUTABLE_PARSER_KIND);
    }
}

std::uint32_t MarkedExecutableParser::findArchive() const {
    const std::uint32_t limit = std::min(size_, MARKER_SEARCH_LIMIT);
    // A candidate counts only when its whole marker lies inside the file.
    for (std::uint32_t offset = 0; offset < limit && size_ - offset >= ARCHIVE_MARKER_SIZE;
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
    size_ = 0;
}

}  // namespace app
