#pragma once
// A reader's own view of a part of the archive: it keeps its own position and reads through
// readAt of the input beneath, never through that input's position, so several views of one
// archive file can read side by side and each only disturbs itself. It reads no byte at or
// beyond its end, and buffers up to its capacity (none for a capacity of 0: each read is then
// one read of the input beneath). Seeks stay within the buffered bytes where they can.

#include <cstdint>
#include <memory>

#include "stream/seekable_input.h"

namespace stream {

class PositionedInput final : public SeekableInput {
public:
    // Starts at position; end bounds every read (~0 for none).
    PositionedInput(SeekableInput& archive, std::uint64_t position, std::uint64_t end,
                    std::uint32_t capacity);

    static constexpr std::uint64_t NO_END = ~std::uint64_t{0};

    std::uint32_t read(void* buffer, std::uint32_t count) override;
    int read() override {
        if (index_ < count_) return buffer_[index_++];
        return readAfterRefill();
    }
    std::uint64_t tell() override { return base_ + index_; }
    std::uint64_t size() override { return archive_.size(); }
    // The archive file is its owner's: a view leaves it open.
    void close() override {}
    void seek(std::uint64_t position) override;
    // Takes bytes read elsewhere as those stored from the current position on, as far as the
    // buffer holds them and the end allows; whatever was buffered is dropped.
    void preload(const void* bytes, std::uint32_t count);

private:
    int readAfterRefill();
    // Reads at most count bytes at position, as far as the end allows.
    std::uint32_t readInner(std::uint64_t position, std::uint8_t* buffer, std::uint32_t count);

    SeekableInput& archive_;
    std::unique_ptr<std::uint8_t[]> buffer_;
    std::uint32_t capacity_;
    std::uint32_t count_ = 0;  // valid bytes in the buffer
    std::uint32_t index_ = 0;  // next byte to deliver, never past count_
    std::uint64_t base_;       // position of buffer_[0]
    std::uint64_t end_;
};

}  // namespace stream
