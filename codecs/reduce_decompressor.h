#pragma once
// Reduce (ZIP methods 2 to 5, compression factors 1 to 4): bytes coded against follower
// sets (the likely successors of the previous byte), carrying repeated strings through the
// escape byte 0x90. Decoding stops when the entry's uncompressed size has been produced or
// the compressed bytes end; nothing is checked here, the entry's CRC-32 judges the result.

#include <array>
#include <cstdint>
#include <memory>

#include "codecs/decompressor.h"
#include "codecs/output_window.h"
#include "values/value.h"

namespace algorithm {

class StrictBitInput;

class ReduceDecompressor final : public Decompressor {
public:
    static constexpr std::uint32_t WINDOW_SIZE = 16384;
    static constexpr unsigned MAX_FOLLOWERS = 64;

    // factor: 1 to 4, the ZIP method minus 1.
    explicit ReduceDecompressor(std::uint32_t factor);
    ~ReduceDecompressor() override;

    using Decompressor::process;
    // size: the uncompressed size; the result is the number of bytes written.
    std::uint64_t process(stream::Input& input, stream::Output& output,
                          std::uint64_t size) override;

    engine5::Value<std::uint32_t> factor;

private:
    bool readFollowerSets(StrictBitInput& bits);
    int nextByte(StrictBitInput& bits, std::uint8_t previous);

    OutputWindow<WINDOW_SIZE> window_;
    std::array<std::array<std::uint8_t, MAX_FOLLOWERS>, 256> followers_{};
    std::array<std::uint8_t, 256> followerCount_{};
};

}  // namespace algorithm
