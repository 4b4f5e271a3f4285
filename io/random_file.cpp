// io::random::File: positioning and resizing through the 32-bit file pointer.
#include "io/random_file.h"

#include "errors/io_exception.h"

namespace io {
namespace random {

namespace {

const char* const CANNOT_TELL = "io::random::File::tell() cannot get the position of ";
const char* const CANNOT_SEEK = "io::random::File::seek() cannot set the position of ";
const char* const CANNOT_RESIZE = "io::random::File::resize() cannot resize ";

// The file pointer's distance is a signed 32-bit number.
constexpr std::uint64_t FIRST_UNREACHABLE_POSITION = std::uint64_t(1) << 31;

}  // namespace

std::uint64_t File::tell() {
    const DWORD position = SetFilePointer(handle_, 0, nullptr, FILE_CURRENT);
    if (position == INVALID_SET_FILE_POINTER) {
        const DWORD error = GetLastError();
        throw Exception(CANNOT_TELL + path(), error);
    }
    return position;
}

// Passing only the low half of a larger position would land at a wrong place and read the
// wrong bytes, so every position the pointer cannot take is refused alike.
void File::seek(std::uint64_t position) {
    if (position >= FIRST_UNREACHABLE_POSITION) throw Exception(CANNOT_SEEK + path());
    const LONG distance = static_cast<LONG>(position);
    if (SetFilePointer(handle_, distance, nullptr, FILE_BEGIN) == INVALID_SET_FILE_POINTER) {
        const DWORD error = GetLastError();
        throw Exception(CANNOT_SEEK + path(), error);
    }
}

void File::resize(std::uint64_t newSize) {
    if (!isOpen()) return;
    const std::uint64_t saved = tell();
    seek(newSize);
    if (!SetEndOfFile(handle_)) {
        const DWORD error = GetLastError();
        throw Exception(CANNOT_RESIZE + path(), error);
    }
    seek(saved);
}

}  // namespace random
}  // namespace io
