// The LZMA and xz methods' decoders.
#include "codecs/lzma_decoders.h"

#include "codecs/lzma_decompressor.h"
#include "codecs/xz_decompressor.h"
#include "stream/stream.h"
#include "zip/zip_format.h"

namespace algorithm {

namespace {

bool endMarker(std::uint16_t flags) {
    return (flags & format::zip::FLAG_LZMA_END_MARKER) != 0;
}

bool descriptor(std::uint16_t flags) {
    return (flags & format::zip::FLAG_DATA_DESCRIPTOR) != 0;
}

}  // namespace

// The size is dropped only when both flags are set. A descriptor without the marker still has to
// use outputSize, because LzmaDecompressor then stops only once its total equals the size it was
// given.
LzmaDecoder::LzmaDecoder(engine5::Engine& engine, std::uint16_t flags)
    : MethodDecoder(engine, std::make_unique<LzmaDecompressor>(endMarker(flags))),
      sizeKnown_(!(endMarker(flags) && descriptor(flags))) {}

// The method number and the shared buffers go unused: the class serves one method and
// wantsBuffers() is false.
std::unique_ptr<MethodDecoder> LzmaDecoder::create(engine5::Engine& engine, std::uint16_t,
                                                   std::uint16_t flags, DecoderBuffers&) {
    return std::make_unique<LzmaDecoder>(engine, flags);
}

// The cast holds because the constructor gives the base an LzmaDecompressor. outputSize is read
// only here, so it must be set before decoding starts; with the marker, a known size also makes
// data that ends early or runs on fail.
std::uint64_t LzmaDecoder::runDecompressor(stream::Input& input, stream::Output& output) {
    return static_cast<LzmaDecompressor&>(decompressor())
        .process(input, output, sizeKnown_ ? outputSize.read() : stream::UNKNOWN_SIZE);
}

// With a data descriptor the local header's size may be 0: the xz data ends by itself, so
// only the dictionary's bound is lost.
XzDecoder::XzDecoder(engine5::Engine& engine, std::uint16_t flags)
    : MethodDecoder(engine, std::make_unique<XzDecompressor>()), sizeKnown_(!descriptor(flags)) {}

std::unique_ptr<MethodDecoder> XzDecoder::create(engine5::Engine& engine, std::uint16_t,
                                                 std::uint16_t flags, DecoderBuffers&) {
    return std::make_unique<XzDecoder>(engine, flags);
}

// Here a descriptor alone is enough to pass UNKNOWN_SIZE, whereas LzmaDecoder also needs the
// marker flag.
std::uint64_t XzDecoder::runDecompressor(stream::Input& input, stream::Output& output) {
    return static_cast<XzDecompressor&>(decompressor())
        .process(input, output, sizeKnown_ ? outputSize.read() : stream::UNKNOWN_SIZE);
}

}  // namespace algorithm
