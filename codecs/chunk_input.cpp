// The compressed-byte window of the LZMA and xz decoders.
#include "codecs/chunk_input.h"

#include <cstring>

namespace algorithm {

ChunkInput::ChunkInput(stream::Input& input)
    // Left uninitialised: only bytes read are ever looked at, and an entry of a few bytes
    // should not pay for clearing the whole window.
    : input_(input), buffer_(new std::uint8_t[CAPACITY]) {}

bool ChunkInput::need(std::size_t count) {
    if (available_ >= count) return true;
    if (start_ != 0) {
        std::memmove(buffer_.get(), buffer_.get() + start_, available_);
        start_ = 0;
    }
    while (available_ < count) {
        const std::uint32_t got = input_.read(buffer_.get() + available_,
                                              static_cast<std::uint32_t>(CAPACITY - available_));
        if (got == 0) return false;
        available_ += got;
    }
    return true;
}

}  // namespace algorithm
