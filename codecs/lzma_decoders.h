#pragma once
// The decoders of the LZMA (14) and xz (95) methods, for the method table. Both read their
// input in large blocks and write straight from the LZMA dictionary, so they go without the
// frame's buffers; both are told the entry's uncompressed size, which bounds the dictionary
// they allocate and, for LZMA without its end marker, says where the data ends.

#include <cstdint>
#include <memory>

#include "codecs/method_decoder.h"

namespace algorithm {

// Method 14: the entry's data ends with the end-of-stream marker when general purpose bit 1
// is set, else at outputSize. With the marker and a data descriptor the local header's size
// says nothing, and the marker alone ends the data.
class LzmaDecoder final : public MethodDecoder {
public:
    LzmaDecoder(engine5::Engine& engine, std::uint16_t flags);
    static std::unique_ptr<MethodDecoder> create(engine5::Engine& engine, std::uint16_t method,
                                                 std::uint16_t flags, DecoderBuffers& buffers);

protected:
    std::uint64_t runDecompressor(stream::Input& input, stream::Output& output) override;
    bool wantsBuffers() const override { return false; }

private:
    bool sizeKnown_;
};

// Method 95: an xz file.
class XzDecoder final : public MethodDecoder {
public:
    XzDecoder(engine5::Engine& engine, std::uint16_t flags);
    static std::unique_ptr<MethodDecoder> create(engine5::Engine& engine, std::uint16_t method,
                                                 std::uint16_t flags, DecoderBuffers& buffers);

protected:
    std::uint64_t runDecompressor(stream::Input& input, stream::Output& output) override;
    bool wantsBuffers() const override { return false; }

private:
    bool sizeKnown_;
};

}  // namespace algorithm
