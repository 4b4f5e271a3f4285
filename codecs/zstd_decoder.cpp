// Method 93's decoder: the Zstandard decompressor between the frame's buffers.
#include "codecs/zstd_decoder.h"

#include "codecs/zstd_decompressor.h"

namespace algorithm {

// Connects the Zstandard decompressor to the method decoder base: the constructor hands over a
// ZstdDecompressor, which runDecompressor() casts back and runs with inputSize as its limit, so
// inputSize must be set before a run.
ZstandardDecoder::ZstandardDecoder(engine5::Engine& engine)
    : MethodDecoder(engine, std::make_unique<ZstdDecompressor>()) {}

std::unique_ptr<MethodDecoder> ZstandardDecoder::create(engine5::Engine& engine, std::uint16_t,
                                                        std::uint16_t, DecoderBuffers&) {
    return std::make_unique<ZstandardDecoder>(engine);
}

std::uint64_t ZstandardDecoder::runDecompressor(stream::Input& input, stream::Output& output) {
    return static_cast<ZstdDecompressor&>(decompressor()).process(input, output, inputSize.read());
}

}  // namespace algorithm
