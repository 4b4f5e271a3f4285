// The decoder of the bzip2 method.
#include "codecs/bzip2_decompressor.h"
#include "codecs/method_decoder.h"

namespace algorithm {

// Adapts the bzip2 decompressor to the method decoder interface, handing the base class one that
// later runs use.
Bzip2Decoder::Bzip2Decoder(engine5::Engine& engine)
    : MethodDecoder(engine, std::make_unique<Bzip2Decompressor>()) {}

// The unnamed parameters are ignored: the block size comes from the stream's own header.
std::unique_ptr<MethodDecoder> Bzip2Decoder::create(engine5::Engine& engine, std::uint16_t,
                                                    std::uint16_t, DecoderBuffers&) {
    return std::make_unique<Bzip2Decoder>(engine);
}

std::uint64_t Bzip2Decoder::runDecompressor(stream::Input& input, stream::Output& output) {
    // The unchecked downcast relies on the constructor having supplied a Bzip2Decompressor.
    return static_cast<Bzip2Decompressor&>(decompressor()).process(input, output);
}

}  // namespace algorithm
