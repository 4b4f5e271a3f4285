// stream::FileOutput over io::File.
#include "stream/file_output.h"

namespace stream {

FileOutput::~FileOutput() {
    try {
        flush();
        if (owns_) file_.close();
    } catch (...) {
        // Released without close(): the file is closed as well as it can be, silently.
    }
}

void FileOutput::write(const void* buffer, std::uint32_t count) {
    if (buffer == nullptr) return file_.write(buffer, count);
    try {
        file_.write(buffer, count);
    } catch (...) {
        positionKnown_ = false;
        throw;
    }
    position_ += count;
}

void FileOutput::write(std::uint8_t byte) {
    write(&byte, 1);
}

std::uint64_t FileOutput::tell() {
    return positionKnown_ ? position_ : file_.tell();
}

void FileOutput::resize(std::uint64_t newSize) {
    positionKnown_ = false;
    file_.resize(newSize);
}

void FileOutput::close() {
    positionKnown_ = false;
    if (!owns_) return;
    // io::File is closed after close() even when closing failed, so ownership ends here too.
    owns_ = false;
    file_.close();
}

void FileOutput::create(const std::string& path) {
    positionKnown_ = false;
    file_.create(path);
    owns_ = true;
    positionKnown_ = true;
    position_ = 0;
}

void FileOutput::createNew(const std::string& path) {
    positionKnown_ = false;
    file_.createNew(path);
    owns_ = true;
    positionKnown_ = true;
    position_ = 0;
}

void FileOutput::writeString(const std::string& text) {
    if (!text.empty()) write(text.data(), static_cast<std::uint32_t>(text.size()));
}

}  // namespace stream
