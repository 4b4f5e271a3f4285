#pragma once
// What the fuzz targets of the legacy methods run, shared with the unit test that replays
// the inputs they once failed on. An input is a compressed stream followed by a five-byte
// trailer: the size the decoder is given (32 bits, little-endian) and a flags byte. The
// trailer comes last so that raw streams from real archives are useful seeds as they are:
// their trees and code tables stay at the front. Sizes are cut to 256 KiB so that a run stays
// quick, keeping the top bit so the "2 GiB or more" path is reached too.

#include <cstddef>
#include <cstdint>
#include <string>

#include "codecs/implode_decompressor.h"
#include "codecs/reduce_decompressor.h"
#include "codecs/shrink_decompressor.h"
#include "errors/algorithm_exception.h"
#include "stream/discarding_output.h"
#include "stream/memory_input.h"
#include "stream/output.h"

namespace legacyfuzz {

// Reads every byte written (so a bad buffer shows under the sanitizers) and keeps nothing,
// so memory stays what the decoder itself holds.
using stream::DiscardingOutput;
constexpr DiscardingOutput::Reading EVERY_BYTE = DiscardingOutput::Reading::EveryByte;

struct Input {
    std::string stream;
    std::uint64_t size = 0;
    std::uint8_t flags = 0;
};

inline Input split(const std::uint8_t* data, std::size_t length) {
    Input input;
    if (length < 5) {
        input.stream.assign(reinterpret_cast<const char*>(data), length);
        return input;
    }
    const std::size_t streamLength = length - 5;
    input.stream.assign(reinterpret_cast<const char*>(data), streamLength);
    const std::uint8_t* trailer = data + streamLength;
    const std::uint32_t size = trailer[0] | trailer[1] << 8 | trailer[2] << 16 |
                               static_cast<std::uint32_t>(trailer[3]) << 24;
    input.size = (size & 0x3FFFF) | (size & 0x80000000u);
    input.flags = trailer[4];
    return input;
}

// Checks what must hold whatever the input: the result is the number of bytes written.
inline void expectConsistent(std::uint64_t result, DiscardingOutput& output) {
    if (result != output.tell())
        __builtin_trap();
}

inline void runShrink(const std::uint8_t* data, std::size_t length) {
    const Input input = split(data, length);
    stream::MemoryInput in(input.stream);
    DiscardingOutput out(EVERY_BYTE);
    algorithm::ShrinkDecompressor shrink;
    // The compressed size is either the whole stream or, with flag bit 0, the trailer's size.
    const std::uint64_t size = (input.flags & 1) ? input.size : input.stream.size();
    try {
        expectConsistent(shrink.process(in, out, size), out);
    } catch (const algorithm::Exception&) {
        // The one refusal: fewer than 9 bits.
    }
}

inline void runReduce(const std::uint8_t* data, std::size_t length) {
    const Input input = split(data, length);
    stream::MemoryInput in(input.stream);
    DiscardingOutput out(EVERY_BYTE);
    algorithm::ReduceDecompressor reduce(1 + (input.flags & 3));
    expectConsistent(reduce.process(in, out, input.size), out);
}

inline void runImplode(const std::uint8_t* data, std::size_t length) {
    const Input input = split(data, length);
    stream::MemoryInput in(input.stream);
    DiscardingOutput out(EVERY_BYTE);
    algorithm::zip::ImplodeDecompressor implode((input.flags & 1) != 0, (input.flags & 2) != 0);
    implode.reset();
    implode.uncompressedSize.set(input.size);
    try {
        expectConsistent(implode.process(in, out), out);
    } catch (const algorithm::Exception&) {
        // Over-full code lengths: the table builder's refusals.
    }
}

}  // namespace legacyfuzz
