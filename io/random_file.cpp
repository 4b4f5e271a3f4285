// io::random::File: positioning, sizes and resizing through the 64-bit file pointer, so that
// archives of 2 GiB and more (and executables carrying them) read as any other.
#include "io/random_file.h"

#include "errors/io_exception.h"

namespace io {
namespace random {

namespace {

const char* const CANNOT_TELL = "io::random::File::tell() cannot get the position of ";
const char* const CANNOT_SEEK = "io::random::File::seek() cannot set the position of ";
const char* const CANNOT_RESIZE = "io::random::File::resize() cannot resize ";
const char* const CANNOT_SIZE = "io::random::File::size() cannot determine the size of ";

// The file pointer's distance is a signed 64-bit number.
constexpr std::uint64_t FIRST_UNREACHABLE_POSITION = std::uint64_t(1) << 63;

}  // namespace

std::uint64_t File::tell() {
    LARGE_INTEGER zero{};
    LARGE_INTEGER position{};
    if (!SetFilePointerEx(handle_, zero, &position, FILE_CURRENT)) {
        const DWORD error = GetLastError();
        generic::raise<Exception>(CANNOT_TELL + path(), error);
    }
    return static_cast<std::uint64_t>(position.QuadPart);
}

void File::seek(std::uint64_t position) {
    if (position >= FIRST_UNREACHABLE_POSITION) generic::raise<Exception>(CANNOT_SEEK + path());
    LARGE_INTEGER distance{};
    distance.QuadPart = static_cast<std::int64_t>(position);
    if (!SetFilePointerEx(handle_, distance, nullptr, FILE_BEGIN)) {
        const DWORD error = GetLastError();
        generic::raise<Exception>(CANNOT_SEEK + path(), error);
    }
}

std::uint64_t File::size() {
    LARGE_INTEGER size{};
    if (!GetFileSizeEx(handle_, &size)) {
        const DWORD error = GetLastError();
        generic::raise<Exception>(CANNOT_SIZE + path(), error);
    }
    return static_cast<std::uint64_t>(size.QuadPart);
}

void File::resize(std::uint64_t newSize) {
    if (!isOpen()) return;
    const std::uint64_t saved = tell();
    seek(newSize);
    if (!SetEndOfFile(handle_)) {
        const DWORD error = GetLastError();
        generic::raise<Exception>(CANNOT_RESIZE + path(), error);
    }
    seek(saved);
}

}  // namespace random
}  // namespace io
