#pragma once
// A read-ahead buffer over another input, so that byte-at-a-time decoding costs one large
// inner read per buffer. The one-byte read() is inline and touches only the buffer while it
// holds bytes; refilling is out of line. It does not own the inner input, and it never reads
// more than once from it per call, so block reads may come back short before the end. Its
// buffer is its own, or storage lent by the caller for the buffer's lifetime.

#include <cstdint>
#include <memory>

#include "stream/input_filter.h"

namespace stream {

class BufferedSeekableInput;

class BufferedInput final : public InputFilter {
public:
    // Throws stream::Exception for a capacity of 0, before any memory is taken. Reads nothing.
    BufferedInput(Input& inner, std::uint32_t capacity);
    // Reads ahead into `capacity` bytes at storage, which the caller keeps and does not touch
    // while this object lives. Throws like the owning form for a capacity of 0.
    BufferedInput(Input& inner, std::uint8_t* storage, std::uint32_t capacity);

    std::uint32_t read(void* buffer, std::uint32_t count) override;
    int read() override {
        if (index_ < count_) return buffer_[index_++];
        return readAfterRefill();
    }
    std::uint64_t skip(std::uint64_t count) override;
    std::uint64_t copy(Output& output, std::uint64_t count) override;
    // Counts from 0 where buffering began, or from the position of the last seek of a
    // BufferedSeekableInput.
    std::uint64_t tell() override { return base_ + index_; }

    // Moves the unread bytes to the front and fills the rest with one inner read, which may
    // leave the buffer partly filled.
    void refill();

private:
    friend class BufferedSeekableInput;

    int readAfterRefill();
    // Forgets the buffered bytes; the next byte is the one at position.
    void reset(std::uint64_t position);

    std::unique_ptr<std::uint8_t[]> owned_;  // empty when the storage is lent
    std::uint8_t* buffer_;
    std::uint32_t capacity_;
    std::uint32_t count_ = 0;  // valid bytes in the buffer
    std::uint32_t index_ = 0;  // next byte to deliver, never past count_
    std::uint64_t base_ = 0;   // stream position of buffer_[0]
};

}  // namespace stream
