#pragma once
// Method 93: Zstandard. The decoder runs through the entry's compressed data, its inputSize
// bytes, one frame after the other (zstd_decompressor.h), so the reader sets inputSize.

#include <cstdint>
#include <memory>

#include "codecs/method_decoder.h"

namespace algorithm {

class ZstandardDecoder final : public MethodDecoder {
public:
    explicit ZstandardDecoder(engine5::Engine& engine);
    // The method table's factory.
    static std::unique_ptr<MethodDecoder> create(engine5::Engine& engine, std::uint16_t method,
                                                 std::uint16_t flags, DecoderBuffers& buffers);

protected:
    std::uint64_t runDecompressor(stream::Input& input, stream::Output& output) override;
};

}  // namespace algorithm
