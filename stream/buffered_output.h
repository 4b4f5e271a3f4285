#pragma once
// A write-behind buffer over another output, so that byte-at-a-time decoding costs one large
// inner write per buffer. The one-byte write() is inline and touches only the buffer while it
// has room; draining is out of line. It does not own the inner output; destroying it flushes
// (ignoring failures), so writers that must see a failure call flush() first. Its buffer is
// its own, or storage lent by the caller for the buffer's lifetime.

#include <cstdint>
#include <memory>

#include "stream/output_filter.h"

namespace stream {

class BufferedOutput final : public OutputFilter {
public:
    // Throws stream::Exception for a capacity of 0, before any memory is taken. Positions
    // count on from the inner output's tell().
    BufferedOutput(Output& inner, std::uint32_t capacity);
    // Collects into `capacity` bytes at storage, which the caller keeps and does not touch
    // while this object lives. Throws like the owning form for a capacity of 0.
    BufferedOutput(Output& inner, std::uint8_t* storage, std::uint32_t capacity);
    ~BufferedOutput() override;

    // Unlike the default, buffer must hold count readable bytes even when it is null.
    void write(const void* buffer, std::uint32_t count) override;
    void write(std::uint8_t byte) override {
        if (count_ >= capacity_) drain();
        buffer_[count_++] = byte;
    }
    void fill(std::uint64_t count, std::uint8_t byte) override;
    std::uint64_t copy(Input& input, std::uint64_t count) override;
    // Counts every byte accepted, whether it is still in the buffer or not.
    std::uint64_t tell() override { return drained_ + count_; }
    // size() and resize() go to the inner output as they are: buffered bytes are not
    // counted and not written first.
    void flush() override;

    // Hands the buffered bytes to the inner output in one write. When that write throws, the
    // bytes stay in the buffer.
    void drain();

private:
    std::unique_ptr<std::uint8_t[]> owned_;  // empty when the storage is lent
    std::uint8_t* buffer_;
    std::uint32_t capacity_;
    std::uint32_t count_ = 0;  // bytes waiting in the buffer
    // Position of buffer_[0]: the inner position at construction plus every byte handed on.
    // Keeping this instead of a running position spares the one-byte write an update.
    std::uint64_t drained_;
};

}  // namespace stream
