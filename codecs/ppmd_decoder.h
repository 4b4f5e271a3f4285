#pragma once
// Method 98: PPMd variant I, revision 1 (ppmd_decompressor.h), producing outputSize bytes.

#include <cstdint>
#include <memory>

#include "codecs/method_decoder.h"

namespace algorithm {

class DecoderBuffers;

class PpmdDecoder final : public MethodDecoder {
public:
    // With its own buffers, or with those of buffers (which must outlive it).
    explicit PpmdDecoder(engine5::Engine& engine, DecoderBuffers* buffers = nullptr);
    // The method table's factory, borrowing the buffers.
    static std::unique_ptr<MethodDecoder> create(engine5::Engine& engine, std::uint16_t method,
                                                 std::uint16_t flags, DecoderBuffers& buffers);

protected:
    std::uint64_t runDecompressor(stream::Input& input, stream::Output& output) override;
    // The decompressor reads and writes whole blocks through buffers of its own.
    bool wantsBuffers() const override { return false; }
};

}  // namespace algorithm
