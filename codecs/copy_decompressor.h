#pragma once
// The stored method: a plain copy through a buffer of its own, allocated at the first call.

#include <cstdint>
#include <memory>

#include "codecs/decompressor.h"

namespace algorithm {

class CopyDecompressor final : public Decompressor {
public:
    explicit CopyDecompressor(std::uint32_t capacity) : capacity_(capacity) {}

    using Decompressor::process;
    // Copies size bytes, or up to the end of the input when size is UNKNOWN_SIZE, in block
    // reads of at most the capacity; a read that returns nothing ends the copy (a short
    // entry then fails its CRC check). Flushes the output; returns the bytes copied.
    std::uint64_t process(stream::Input& input, stream::Output& output,
                          std::uint64_t size) override;

private:
    std::uint32_t capacity_;
    std::unique_ptr<std::uint8_t[]> buffer_;
};

}  // namespace algorithm
