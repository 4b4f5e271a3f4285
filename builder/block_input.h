#pragma once
// A seekable input over bytes that can be fetched at any position (a file mksfx reads, the
// output it reads back), read ahead a block at a time so that record readers, which take
// a byte at a time, do not reach the file for each. Sizes and positions are 64-bit.

#include <cstdint>
#include <string>

#include "stream/seekable_input.h"

namespace builder {

class BlockInput : public stream::SeekableInput {
public:
    using stream::SeekableInput::read;
    std::uint32_t read(void* buffer, std::uint32_t count) override;
    int read() override {
        if (position_ >= blockStart_ && position_ - blockStart_ < block_.size())
            return static_cast<unsigned char>(block_[position_++ - blockStart_]);
        return readOutsideBlock();
    }
    std::uint64_t tell() override { return position_; }
    std::uint64_t size() override { return size_; }
    void seek(std::uint64_t position) override { position_ = position; }

protected:
    BlockInput(std::uint64_t size, std::uint32_t blockSize) : size_(size), blockSize_(blockSize) {}
    // Up to count bytes from position; fewer only at the end.
    virtual std::uint32_t fetch(std::uint64_t position, void* buffer, std::uint32_t count) = 0;
    void setSize(std::uint64_t size) { size_ = size; }

private:
    int readOutsideBlock();
    bool refill();

    std::uint64_t size_;
    std::uint32_t blockSize_;
    std::uint64_t position_ = 0;
    std::string block_;
    std::uint64_t blockStart_ = 0;
};

}  // namespace builder
