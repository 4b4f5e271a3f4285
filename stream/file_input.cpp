// stream::FileInput over io::random::File.
#include "stream/file_input.h"

namespace stream {

FileInput::FileInput(const std::string& path) : file_(path), owns_(false) {
    file_.open();
    owns_ = true;
}

FileInput::FileInput(HANDLE handle, const std::string& path) : file_(handle, path), owns_(false) {}

FileInput::~FileInput() {
    try {
        if (owns_) close();
    } catch (...) {
        // A destructor must not throw; whoever needs to see a failed close calls close().
    }
}

std::uint32_t FileInput::read(void* buffer, std::uint32_t count) {
    if (buffer == nullptr || count == 0) return 0;
    return file_.read(buffer, count);
}

int FileInput::read() {
    std::uint8_t byte = 0;
    if (file_.read(&byte, 1) != 1) return END_OF_STREAM;
    return byte;
}

std::uint64_t FileInput::tell() {
    return file_.tell();
}

std::uint64_t FileInput::size() {
    return file_.size();
}

void FileInput::close() {
    if (!owns_) return;
    // io::File counts as closed after close() even when closing failed.
    owns_ = false;
    file_.close();
}

void FileInput::seek(std::uint64_t position) {
    file_.seek(position);
}

std::uint32_t FileInput::readAt(std::uint64_t position, void* buffer, std::uint32_t count) {
    return file_.readAt(position, buffer, count);
}

void FileInput::open(const std::string& path) {
    file_.open(path);
    owns_ = true;
}

}  // namespace stream
