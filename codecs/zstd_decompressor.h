#pragma once
// Zstandard (ZIP method 93): the frames of RFC 8878 one after the other until the entry's
// compressed data ends, skippable frames passed over. Dictionaries are not supported: a frame
// that names one is refused.
//
// Memory: a frame's window is held in one flat buffer with the block being decoded after it;
// when the buffer is full, its last window moves down to the front. A frame that states its
// content size needs no more window than that size. The window is bounded by WINDOW_LIMIT,
// 32 MiB: that takes every frame the zstd tool writes at levels 1 to 20 (level 19, its highest
// without --ultra, uses 8 MiB) and all that Python's zipfile and WinZip write by default, and
// keeps the buffer (twice the window, plus two blocks) within 64.3 MiB of the 32-bit stub's
// 2 GiB address space. A frame asking for more is refused with a message that says how to
// compress it instead (--ultra levels 21, 22 and --long beyond 25 use more).
//
// Each block is read whole (at most 128 KiB), its literals decoded into their own buffer
// (or used in place when raw), then the sequences are decoded and executed in one pass. The
// backward bit streams are read through a 64-bit word; a stream that is read past its start
// reads defined bytes (the buffers have slack in front) and fails its final bit count.
// Every failure throws algorithm::Exception.

#include <cstdint>
#include <memory>

#include "codecs/decompressor.h"

namespace algorithm {

class ZstdDecompressor final : public Decompressor {
public:
    static constexpr std::uint32_t WINDOW_LIMIT = 32u << 20;

    ZstdDecompressor();
    ~ZstdDecompressor() override;

    // Decodes every frame until the input ends; returns the number of bytes written.
    std::uint64_t process(stream::Input& input, stream::Output& output) override;
    // Decodes every frame of the next size bytes of input, all of them.
    std::uint64_t process(stream::Input& input, stream::Output& output,
                          std::uint64_t size) override;

    struct State;

private:
    std::unique_ptr<State> state_;
};

}  // namespace algorithm
