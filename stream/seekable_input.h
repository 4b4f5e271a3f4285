#pragma once
// An input that can move to an absolute position and always knows its size: the archive
// file and the filters over it.

#include <cstdint>

#include "stream/input.h"

namespace stream {

class SeekableInput : public Input {
public:
    // A seekable input must state its size.
    std::uint64_t size() override = 0;

    // Moves to an absolute position; the next byte read is the one stored there.
    virtual void seek(std::uint64_t position) = 0;
    // Reads up to count bytes stored at position; fewer only at the end, 0 there. Where the
    // input stands afterwards is not defined. This form moves the input there and reads; an
    // input over a file reads at the position without moving, so that readers of one file
    // never disturb each other's positions.
    virtual std::uint32_t readAt(std::uint64_t position, void* buffer, std::uint32_t count) {
        seek(position);
        return read(buffer, count);
    }
};

}  // namespace stream
