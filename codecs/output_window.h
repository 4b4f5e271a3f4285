#pragma once
// The sliding window of the legacy LZ77 methods (Reduce, Implode): decoded bytes go into a
// power-of-two ring and leave it in whole windows, so matches copy inside the ring and the
// output sees few large writes. It does not flush by itself at the end: the decoder does.

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>

#include "stream/output.h"

namespace algorithm {

template <std::uint32_t SIZE>
class OutputWindow final {
    static_assert((SIZE & (SIZE - 1)) == 0, "the window wraps by masking");

public:
    OutputWindow() : bytes_(new std::uint8_t[SIZE]) {}

    // Empties the window. It starts zeroed, so a distance reaching before the start of the
    // output reads zeros until the window has gone round once, as the formats ask.
    void reset() {
        std::memset(bytes_.get(), 0, SIZE);
        position_ = 0;
    }

    void put(std::uint8_t byte, stream::Output& output) {
        bytes_[position_++] = byte;
        if (position_ == SIZE) drain(output);
    }

    // Copies from distance bytes back, in runs that stop at the end of the window and at the
    // end of the source.
    void copyMatch(std::uint32_t distance, std::uint32_t length, stream::Output& output) {
        while (length > 0) {
            const std::uint32_t source = (position_ - distance) & (SIZE - 1);
            const std::uint32_t run = std::min({length, SIZE - position_, SIZE - source});
            // Byte by byte: source and destination overlap when the distance is short, and
            // then the bytes just written must repeat.
            for (std::uint32_t i = 0; i < run; ++i) bytes_[position_ + i] = bytes_[source + i];
            position_ += run;
            length -= run;
            if (position_ == SIZE) drain(output);
        }
    }

    // Writes what the window holds since its last full write (possibly nothing).
    void flush(stream::Output& output) { output.write(bytes_.get(), position_); }

private:
    void drain(stream::Output& output) {
        output.write(bytes_.get(), SIZE);
        position_ = 0;
    }

    std::unique_ptr<std::uint8_t[]> bytes_;
    std::uint32_t position_ = 0;
};

}  // namespace algorithm
