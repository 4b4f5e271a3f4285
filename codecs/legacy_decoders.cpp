// The decoders of the legacy methods: Shrink, Reduce and Implode.
#include "codecs/implode_decompressor.h"
#include "codecs/method_decoder.h"
#include "codecs/reduce_decompressor.h"
#include "codecs/shrink_decompressor.h"
#include "zip/zip_format.h"

namespace algorithm {

// Fits three decompressors into the common decoder frame. Each create builds a decoder around its
// own decompressor and lends it the caller's buffers before handing it over. When the frame later
// calls runDecompressor, the decoder passes on the one size its method stops by, so that size must
// be set before decoding starts.
ShrinkDecoder::ShrinkDecoder(engine5::Engine& engine)
    : MethodDecoder(engine, std::make_unique<ShrinkDecompressor>()) {}

std::unique_ptr<MethodDecoder> ShrinkDecoder::create(engine5::Engine& engine, std::uint16_t,
                                                     std::uint16_t, DecoderBuffers& buffers) {
    auto decoder = std::make_unique<ShrinkDecoder>(engine);
    decoder->borrowBuffers(buffers);
    return decoder;
}

std::uint64_t ShrinkDecoder::runDecompressor(stream::Input& input, stream::Output& output) {
    // Shrink stops by compressed size: three 9-bit codes fill 4 bytes, and with inputSize 4 the
    // bytes after them are not decoded.
    return decompressor().process(input, output, inputSize.read());
}

ReduceDecoder::ReduceDecoder(engine5::Engine& engine, std::uint32_t factor)
    : MethodDecoder(engine, std::make_unique<ReduceDecompressor>(factor)) {}

// The method must be one of the four Reduce numbers, as the factor comes from plain subtraction:
// method 3 gives 3 - 2 + 1 = 2.
std::unique_ptr<MethodDecoder> ReduceDecoder::create(engine5::Engine& engine, std::uint16_t method,
                                                     std::uint16_t, DecoderBuffers& buffers) {
    // Methods 2 to 5 are factors 1 to 4.
    const std::uint32_t factor = method - format::zip::METHOD_REDUCED_1 + 1u;
    auto decoder = std::make_unique<ReduceDecoder>(engine, factor);
    decoder->borrowBuffers(buffers);
    return decoder;
}

std::uint64_t ReduceDecoder::runDecompressor(stream::Input& input, stream::Output& output) {
    return decompressor().process(input, output, outputSize.read());
}

ImplodeDecoder::ImplodeDecoder(engine5::Engine& engine, bool literalTree, bool largeWindow)
    : MethodDecoder(engine, std::make_unique<zip::ImplodeDecompressor>(literalTree, largeWindow)) {}

std::unique_ptr<MethodDecoder> ImplodeDecoder::create(engine5::Engine& engine, std::uint16_t,
                                                      std::uint16_t flags,
                                                      DecoderBuffers& buffers) {
    // Both arguments are bools, so swapping them would still compile but misread the stream.
    auto decoder =
        std::make_unique<ImplodeDecoder>(engine, (flags & format::zip::FLAG_LITERAL_TREE) != 0,
                                         (flags & format::zip::FLAG_LARGE_WINDOW) != 0);
    decoder->borrowBuffers(buffers);
    return decoder;
}

std::uint64_t ImplodeDecoder::runDecompressor(stream::Input& input, stream::Output& output) {
    // The cast holds because the constructor installs no other decompressor type.
    auto& implode = static_cast<zip::ImplodeDecompressor&>(decompressor());
    // The size goes in after the reset and before process, which takes no size argument.
    implode.reset();
    implode.uncompressedSize.set(outputSize.read());
    const std::uint64_t written = implode.process(input, output);
    implode.finish();
    return written;
}

}  // namespace algorithm
