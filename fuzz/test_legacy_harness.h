#pragma once
// What the fuzz targets of the legacy methods run, shared with the unit test that replays
// the inputs they once failed on. Each input is decoded as the reader decodes an entry: by
// the decoder the method table builds, in the decoder frame. An input is a compressed stream
// followed by a five-byte trailer: the size the decoder is given (32 bits, little-endian) and
// a flags byte. The trailer comes last so that raw streams from real archives are useful
// seeds as they are: their trees and code tables stay at the front. Sizes are cut to 256 KiB
// so that a run stays quick, keeping the top bit so the "2 GiB or more" path is reached too.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "codecs/decoder_buffers.h"
#include "codecs/method_table.h"
#include "engine/engine.h"
#include "errors/algorithm_exception.h"
#include "stream/discarding_output.h"
#include "stream/memory_input.h"
#include "zip/zip_format.h"

namespace legacyfuzz {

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

// Decodes the stream as the reader decodes an entry of `method` with the general purpose
// `zipFlags`: the decoder from the method table, given the size its row names. A method
// bounded by its input decodes the whole stream or, with trailer flag bit 0, the trailer's
// size; the others make the trailer's size. What must hold whatever the input: the count
// advances by the number of bytes written. The decoder's refusals pass to the caller.
inline void decode(std::uint16_t method, std::uint16_t zipFlags, const Input& input) {
    static engine5::Engine engine;
    // Lent to every decoder, as the reader lends its own over a whole extraction.
    static algorithm::DecoderBuffers buffers;
    const algorithm::Method* row = algorithm::decodableMethod(method);
    if (row == nullptr) __builtin_trap();
    std::unique_ptr<algorithm::MethodDecoder> decoder =
        row->createDecoder(engine, method, zipFlags, buffers);
    decoder->progressPosition.set(0);
    if (row->boundedByInput) {
        decoder->inputSize.set((input.flags & 1) ? input.size : input.stream.size());
    } else {
        decoder->outputSize.set(input.size);
    }
    stream::MemoryInput in(input.stream);
    // Reads every byte written, so that a bad buffer shows under the sanitizers, and keeps
    // nothing, so that memory stays what the decoder itself holds.
    stream::DiscardingOutput out(stream::DiscardingOutput::Reading::EveryByte);
    decoder->process(in, out);
    if (decoder->progressPosition.read() != out.tell()) __builtin_trap();
}

inline void runShrink(const std::uint8_t* data, std::size_t length) {
    try {
        decode(format::zip::METHOD_SHRUNK, 0, split(data, length));
    } catch (const algorithm::Exception&) {
        // The one refusal: fewer than 9 bits.
    }
}

// Trailer flag bits 0 and 1: the factor less 1. Reduce refuses nothing.
inline void runReduce(const std::uint8_t* data, std::size_t length) {
    const Input input = split(data, length);
    decode(static_cast<std::uint16_t>(format::zip::METHOD_REDUCED_1 + (input.flags & 3)), 0, input);
}

// Trailer flag bit 0: the literal tree; bit 1: the 8 KiB window.
inline void runImplode(const std::uint8_t* data, std::size_t length) {
    const Input input = split(data, length);
    const std::uint16_t zipFlags = ((input.flags & 1) ? format::zip::FLAG_LITERAL_TREE : 0) |
                                   ((input.flags & 2) ? format::zip::FLAG_LARGE_WINDOW : 0);
    try {
        decode(format::zip::METHOD_IMPLODED, zipFlags, input);
    } catch (const algorithm::Exception&) {
        // Over-full code lengths: the table builder's refusals.
    }
}

}  // namespace legacyfuzz
