#pragma once
// Inflate: the Deflate method (ZIP method 8, RFC 1951), or Deflate64 (method 9, see
// InflateVariant), with its stored, fixed-Huffman and dynamic-Huffman blocks and a 32 KiB sliding
// window. It decodes until the block marked last and needs no size. Output leaves it in whole
// windows of 32,768 bytes, each with one write, and the rest with one write at the end. A distance
// that reaches before the first output byte of a stream fails ("invalid distance too far back").
// The input may be read ahead past the end of the compressed data.
//
// Past the end of the input the stream goes on with zero bits, as far as a decoder that looks
// ahead needs; a stream that would take more than a few of those bytes fails with
// "error in compressed data in Decompressor", so a truncated stream always stops.

#include <cstdint>
#include <memory>

#include "codecs/decompressor.h"
#include "codecs/huft_build.h"

namespace algorithm {

// Deflate, or Deflate64 (ZIP method 9): a 64 KiB window (output leaves in windows of 65,536
// bytes), length symbol 285 a length of 3 plus 16 extra bits, and distance symbols 30 and 31
// reaching back up to 65,536 bytes.
enum class InflateVariant { DEFLATE, DEFLATE64 };

class InflateDecompressor final : public Decompressor {
public:
    explicit InflateDecompressor(InflateVariant variant = InflateVariant::DEFLATE);
    ~InflateDecompressor() override;

    using Decompressor::process;
    // Returns the number of bytes written (the output's tell() after minus before).
    std::uint64_t process(stream::Input& input, stream::Output& output) override;

private:
    template <class Format>
    class Run;

    const InflateVariant variant_;

    // The window buffer (history, the window being filled, and room for a match that runs
    // past its end), the input chunk, the fixed tables (built at the first fixed block) and
    // the room for each dynamic block's tables live as long as the object, so that a run
    // allocates nothing once the object has decoded a stream or two.
    std::unique_ptr<std::uint8_t[]> window_;
    std::unique_ptr<std::uint8_t[]> input_;
    zip::PackedHuffmanTable fixedLiteralTable_;
    zip::PackedHuffmanTable fixedWideLiteralTable_;
    zip::PackedHuffmanTable fixedDistanceTable_;
    int fixedLiteralBits_ = 0;
    int fixedWideLiteralBits_ = 0;
    int fixedDistanceBits_ = 0;
    zip::PackedHuffmanTable codeLengthTable_;
    zip::PackedHuffmanTable literalTable_;
    zip::PackedHuffmanTable distanceTable_;
};

}  // namespace algorithm
