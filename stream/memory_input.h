#pragma once
// A seekable input over bytes in memory that the caller keeps alive: for tests, benchmarks
// and data that is already loaded. Block reads deliver all that is asked while bytes remain.

#include <cstdint>
#include <string>

#include "stream/seekable_input.h"

namespace stream {

class MemoryInput final : public SeekableInput {
public:
    MemoryInput(const void* data, std::uint64_t size)
        : data_(static_cast<const std::uint8_t*>(data)), size_(size) {}
    explicit MemoryInput(const std::string& bytes) : MemoryInput(bytes.data(), bytes.size()) {}
    // A temporary string would be gone before the first read.
    explicit MemoryInput(std::string&&) = delete;

    std::uint32_t read(void* buffer, std::uint32_t count) override;
    int read() override { return position_ < size_ ? data_[position_++] : END_OF_STREAM; }
    std::uint64_t skip(std::uint64_t count) override;
    std::uint64_t tell() override { return position_; }
    std::uint64_t size() override { return size_; }
    // A position past the end leaves nothing to read.
    void seek(std::uint64_t position) override { position_ = position; }

private:
    const std::uint8_t* data_;
    std::uint64_t size_;
    std::uint64_t position_ = 0;
};

}  // namespace stream
