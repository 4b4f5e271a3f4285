// The decoders of the legacy methods: Shrink, Reduce and Implode.
#include "codecs/implode_decompressor.h"
#include "codecs/method_decoder.h"
#include "codecs/reduce_decompressor.h"
#include "codecs/shrink_decompressor.h"

namespace algorithm {

ShrinkDecoder::ShrinkDecoder(engine5::Engine& engine)
    : MethodDecoder(engine, std::make_unique<ShrinkDecompressor>()) {}

std::uint64_t ShrinkDecoder::runDecompressor(stream::BufferedInput& input,
                                             stream::ProgressOutput& output) {
    return decompressor().process(input, output, inputSize.read());
}

ReduceDecoder::ReduceDecoder(engine5::Engine& engine, std::uint32_t factor)
    : MethodDecoder(engine, std::make_unique<ReduceDecompressor>(factor)) {}

std::uint64_t ReduceDecoder::runDecompressor(stream::BufferedInput& input,
                                             stream::ProgressOutput& output) {
    return decompressor().process(input, output, outputSize.read());
}

ImplodeDecoder::ImplodeDecoder(engine5::Engine& engine, bool literalTree, bool largeWindow)
    : MethodDecoder(engine, std::make_unique<zip::ImplodeDecompressor>(literalTree, largeWindow)) {}

std::uint64_t ImplodeDecoder::runDecompressor(stream::BufferedInput& input,
                                              stream::ProgressOutput& output) {
    auto& implode = static_cast<zip::ImplodeDecompressor&>(decompressor());
    implode.reset();
    implode.uncompressedSize.set(outputSize.read());
    const std::uint64_t written = implode.process(input, output);
    implode.finish();
    return written;
}

}  // namespace algorithm
