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
};

}  // namespace stream
