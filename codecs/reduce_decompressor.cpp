// Reduce decoding: a follower-set byte decoder feeding a small state machine that expands
// the 0x90 escapes into copies from a 16 KiB window. Output leaves in whole windows.
//
// Two places the format leaves open are settled here: a follower index beyond its set's
// count reads an unfilled place of the set's row, which is 0 (the rows are cleared for every
// entry); and when the compressed bytes end early, in the follower sets or in the data,
// decoding stops with what was produced so far (the CRC-32 check then rejects the entry).

#include "codecs/reduce_decompressor.h"

#include <algorithm>
#include <cstring>

#include "codecs/strict_bit_input.h"

namespace algorithm {

namespace {

constexpr std::uint8_t ESCAPE = 0x90;
constexpr std::uint32_t MIN_MATCH = 3;

struct FactorConstants {
    unsigned lengthMask;
    unsigned distanceShift;
    unsigned distanceMask;
};

// Indexed by factor - 1: the escape's first byte splits into a length part (low bits) and
// the high bits of the distance.
constexpr FactorConstants FACTORS[4] = {
    {0x7F, 7, 0x01},
    {0x3F, 6, 0x03},
    {0x1F, 5, 0x07},
    {0x0F, 4, 0x0F},
};

// Bits of a follower index for a set of count entries: enough to write count - 1, at least
// one. A set holds at most 63 entries, so at most 6 bits, and an index stays in its row.
constexpr unsigned indexWidth(unsigned count) {
    unsigned width = 1;
    while ((1u << width) < count) ++width;
    return width;
}
static_assert(indexWidth(63) == 6 && (1u << 6) == ReduceDecompressor::MAX_FOLLOWERS,
              "a follower index must stay inside its row");

}  // namespace

ReduceDecompressor::ReduceDecompressor(std::uint32_t compressionFactor)
    : factor(compressionFactor) {}

ReduceDecompressor::~ReduceDecompressor() = default;

bool ReduceDecompressor::readFollowerSets(StrictBitInput& bits) {
    for (int byte = 255; byte >= 0; --byte) {
        const int count = bits.getBits(6);
        if (count < 0) return false;
        followerCount_[byte] = static_cast<std::uint8_t>(count);
        for (int i = 0; i < count; ++i) {
            const int follower = bits.getBits(8);
            if (follower < 0) return false;
            followers_[byte][i] = static_cast<std::uint8_t>(follower);
        }
    }
    return true;
}

// The next byte of the intermediate stream, or -1 when the compressed bytes ended.
int ReduceDecompressor::nextByte(StrictBitInput& bits, std::uint8_t previous) {
    const unsigned count = followerCount_[previous];
    if (count == 0) return bits.getBits(8);
    const int literal = bits.getBit();
    if (literal != 0) return literal < 0 ? -1 : bits.getBits(8);
    const int index = bits.getBits(static_cast<int>(indexWidth(count)));
    return index < 0 ? -1 : followers_[previous][index];
}

std::uint64_t ReduceDecompressor::process(stream::Input& input, stream::Output& output,
                                          std::uint64_t size) {
    const std::uint64_t start = output.tell();
    // Only factors 1 to 4 exist; the clamp keeps the table lookup in range for any other.
    const FactorConstants& constants = FACTORS[std::clamp<std::uint32_t>(factor.read(), 1, 4) - 1];
    StrictBitInput bits(input);
    window_.reset();
    for (auto& row : followers_) row.fill(0);

    if (readFollowerSets(bits)) {
        // The size is taken as a signed 32-bit count: 2 GiB or more decodes nothing.
        auto remaining = static_cast<std::int32_t>(static_cast<std::uint32_t>(size));
        std::uint8_t previous = 0;
        // What the next byte of the follower-set decoder is.
        enum class Expect { Literal, AfterEscape, LengthByte, DistanceByte };
        Expect state = Expect::Literal;
        unsigned escaped = 0;
        unsigned length = 0;
        while (remaining > 0) {
            const int next = nextByte(bits, previous);
            if (next < 0) break;
            const auto byte = static_cast<std::uint8_t>(next);
            switch (state) {
                case Expect::Literal:  // plain bytes until an escape
                    if (byte == ESCAPE) {
                        state = Expect::AfterEscape;
                    } else {
                        window_.put(byte, output);
                        --remaining;
                    }
                    break;
                case Expect::AfterEscape:  // after the escape: 0 stands for the escape byte itself
                    if (byte == 0) {
                        window_.put(ESCAPE, output);
                        --remaining;
                        state = Expect::Literal;
                    } else {
                        escaped = byte;
                        length = byte & constants.lengthMask;
                        state = length == constants.lengthMask ? Expect::LengthByte
                                                               : Expect::DistanceByte;
                    }
                    break;
                case Expect::LengthByte:  // a length too long for its part of the first byte
                    length += byte;
                    state = Expect::DistanceByte;
                    break;
                case Expect::DistanceByte: {  // the distance's low byte
                    const std::uint32_t distance =
                        ((escaped >> constants.distanceShift) & constants.distanceMask) * 256 +
                        byte + 1;
                    window_.copyMatch(distance, length + MIN_MATCH, output);
                    remaining -= static_cast<std::int32_t>(length + MIN_MATCH);
                    state = Expect::Literal;
                    break;
                }
            }
            previous = byte;
        }
    }
    window_.flush(output);
    output.flush();
    return output.tell() - start;
}

}  // namespace algorithm
