// Byte-by-byte defaults of algorithm::Decompressor.
#include "codecs/decompressor.h"

#include "stream/stream.h"

namespace algorithm {

namespace {

// Both base versions: the unsized one must not reach a derived class's sized slot.
std::uint64_t copyBytes(stream::Input& input, stream::Output& output, std::uint64_t size) {
    std::uint64_t copied = 0;
    while (copied < size) {
        int byte = input.read();
        if (byte == stream::END_OF_STREAM) break;
        output.write(static_cast<std::uint8_t>(byte));
        ++copied;
    }
    output.flush();
    return copied;
}

}  // namespace

Decompressor::~Decompressor() = default;

void Decompressor::reset() {}

std::uint64_t Decompressor::process(stream::Input& input, stream::Output& output,
                                    std::uint64_t size) {
    return copyBytes(input, output, size);
}

std::uint64_t Decompressor::process(stream::Input& input, stream::Output& output) {
    return copyBytes(input, output, stream::UNKNOWN_SIZE);
}

void Decompressor::finish() {}

}  // namespace algorithm
