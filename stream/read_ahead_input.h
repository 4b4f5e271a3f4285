#pragma once
// The archive as extraction reads it: one read-ahead buffer over a seekable input, kept for a
// whole extraction. Records and entry data are read forward through it, so neighbouring
// entries cost one large inner read instead of one per entry. A seek to a position inside
// the buffered bytes moves no further than the buffer; any other seek is made on the inner
// input only when bytes are next needed. Unlike BufferedInput, a block read delivers every
// byte asked for unless the input ends, so a limit counted by requests stays exact over it.
// It assumes that nobody else moves the inner input or changes its file meanwhile.
//
// How much a refill asks for: the whole capacity when reading goes on where the buffer ends;
// FIRST_FILL bytes after a jump far ahead or back, which is what a local header needs when
// the check of all headers skips over a large entry; twice the last fill after a jump a
// little ahead, so a pass over many small entries soon reads them in whole buffers again.

#include <cstdint>
#include <memory>

#include "stream/seekable_input.h"

namespace stream {

class ReadAheadInput final : public SeekableInput {
public:
    // Starts at the inner input's position. Throws stream::Exception for a capacity of 0,
    // before any memory is taken. Reads nothing.
    ReadAheadInput(SeekableInput& inner, std::uint32_t capacity);

    static constexpr std::uint32_t FIRST_FILL = 4096;

    std::uint32_t read(void* buffer, std::uint32_t count) override;
    int read() override {
        if (index_ < count_) return buffer_[index_++];
        return readAfterRefill();
    }
    std::uint64_t skip(std::uint64_t count) override;
    std::uint64_t tell() override { return base_ + index_; }
    std::uint64_t size() override { return inner_.size(); }
    void close() override { inner_.close(); }
    void seek(std::uint64_t position) override;

    // Takes bytes read elsewhere as those stored from the current position on, as far as the
    // buffer holds them; what was buffered is dropped.
    void preload(const void* bytes, std::uint32_t count);
    // The bytes buffered from the current position on, read before: a reader that hands a
    // part of the archive on gives them with it instead of having them read again.
    std::uint32_t bufferedCount() const { return count_ - index_; }
    const std::uint8_t* bufferedBytes() const { return buffer_.get() + index_; }

private:
    int readAfterRefill();
    // With the buffer used up: the buffer starts where it ended and is filled with one inner
    // read, after the inner seek that a jump left pending.
    void refill();
    // Reads count bytes from the inner input at base_ straight into buffer, as far as the
    // input goes; returns how many.
    std::uint32_t readInner(std::uint8_t* buffer, std::uint32_t count);

    SeekableInput& inner_;
    std::unique_ptr<std::uint8_t[]> buffer_;
    std::uint32_t capacity_;
    std::uint32_t count_ = 0;  // valid bytes in the buffer
    std::uint32_t index_ = 0;  // next byte to deliver, never past count_
    std::uint64_t base_;       // position of buffer_[0]
    std::uint64_t innerAt_;    // where the inner input stands
    std::uint32_t fill_;       // bytes the next refill asks for, at most capacity_
};

}  // namespace stream
