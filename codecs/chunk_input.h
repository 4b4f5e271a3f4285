#pragma once
// The LZMA and xz decoders' view of their compressed bytes: a window of up to CAPACITY bytes
// that stand together in memory, refilled with block reads, so that a header or a whole LZMA2
// chunk can be read in place and the LZMA decoder can be handed long runs of input at once.
// It counts what was consumed, which the xz container checks its sizes against.

#include <cstddef>
#include <cstdint>
#include <memory>

#include "stream/input.h"

namespace algorithm {

class ChunkInput {
public:
    // An LZMA2 chunk's compressed data (64 KiB) with its 6 header bytes fits twice.
    static constexpr std::size_t CAPACITY = 1 << 17;

    explicit ChunkInput(stream::Input& input);

    // Makes at least count (at most CAPACITY) bytes stand at data(); false when the input ends
    // first, and then available() is all that is left.
    bool need(std::size_t count);
    // Reads more if nothing is available; false when the input has ended.
    bool fill() { return available_ != 0 || need(1); }
    const std::uint8_t* data() const { return buffer_.get() + start_; }
    std::size_t available() const { return available_; }
    void consume(std::size_t count) {
        start_ += count;
        available_ -= count;
        consumed_ += count;
    }
    // The number of bytes consumed since construction.
    std::uint64_t consumed() const { return consumed_; }

private:
    stream::Input& input_;
    std::unique_ptr<std::uint8_t[]> buffer_;
    std::size_t start_ = 0;
    std::size_t available_ = 0;
    std::uint64_t consumed_ = 0;
};

}  // namespace algorithm
