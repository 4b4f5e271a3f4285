// The decoder of method 98, PPMd variant I.
#include "codecs/ppmd_decoder.h"

#include "codecs/decoder_buffers.h"
#include "codecs/ppmd_decompressor.h"

namespace algorithm {

// Without borrowed buffers both pointers are null, and PpmdDecompressor then allocates each
// missing buffer for itself.
PpmdDecoder::PpmdDecoder(engine5::Engine& engine, DecoderBuffers* buffers)
    : MethodDecoder(engine,
                    std::make_unique<PpmdDecompressor>(buffers ? buffers->input() : nullptr,
                                                       buffers ? buffers->output() : nullptr)) {}

// The two unnamed arguments go unused, since order, memory size and restoration come from the
// stream's first two bytes.
std::unique_ptr<MethodDecoder> PpmdDecoder::create(engine5::Engine& engine, std::uint16_t,
                                                   std::uint16_t, DecoderBuffers& buffers) {
    return std::make_unique<PpmdDecoder>(engine, &buffers);
}

std::uint64_t PpmdDecoder::runDecompressor(stream::Input& input, stream::Output& output) {
    // The cast holds because the constructor hands MethodDecoder a PpmdDecompressor.
    return static_cast<PpmdDecompressor&>(decompressor()).process(input, output, outputSize.read());
}

}  // namespace algorithm
