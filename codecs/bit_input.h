#pragma once
// The decompressors' view of compressed bytes as a stream of bits, least significant bit
// first: each byte taken from the input (one read() at a time) is placed above the bits
// already held. StrictBitInput and PeekingBitInput differ only at the end of the input (see
// need()). Requests are 1 to 16 bits, so the 32-bit buffer never holds more than 23.

#include <cstdint>

#include "stream/input.h"
#include "stream/stream.h"

namespace algorithm {

class BitInput {
public:
    static constexpr unsigned MAX_REQUEST = 16;

    explicit BitInput(stream::Input& input) : input_(input) {}
    virtual ~BitInput() = default;
    BitInput(const BitInput&) = delete;
    BitInput& operator=(const BitInput&) = delete;

    // The next n bits, consumed; -1 (all bits set) when need(n) reported a missing byte, and
    // then nothing is consumed.
    virtual int getBits(unsigned n) {
        if (!need(n)) return -1;
        int bits = static_cast<int>(buffer_ & mask(n));
        buffer_ >>= n;
        count_ -= n;
        return bits;
    }
    virtual int getBit() { return getBits(1); }
    // Makes at least n bits valid; false when a byte was missing at the end of the input.
    virtual bool need(unsigned n) = 0;

    // What the buffer holds, for tests and for callers that look at the raw state.
    std::uint32_t buffer() const { return buffer_; }
    unsigned count() const { return count_; }

protected:
    static std::uint32_t mask(unsigned n) { return (std::uint32_t{1} << n) - 1; }

    // Takes one byte from the input into the buffer; false at the end of the input.
    bool takeByte() {
        int byte = input_.read();
        if (byte == stream::END_OF_STREAM) return false;
        buffer_ |= static_cast<std::uint32_t>(byte) << count_;
        count_ += 8;
        return true;
    }

    stream::Input& input_;
    std::uint32_t buffer_ = 0;
    unsigned count_ = 0;
};

}  // namespace algorithm
