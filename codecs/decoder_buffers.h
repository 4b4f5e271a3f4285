#pragma once
// The memory that decoding one entry needs, kept by the reader for a whole extraction so that
// each entry's decoder borrows it instead of taking and giving back some 260 KB: the
// read-ahead and write-behind buffers of the decoder frame, and the decompressors of the
// stored and Deflate methods, which keep nothing from one stream to the next but their
// buffers (the Inflate window, its input chunk, the fixed Huffman tables). Each part is made
// when first needed, so an archive of stored entries never makes an Inflate window, and one of
// stored and Deflate entries never makes the frame's buffers. Only one decoder may use them at
// a time.

#include <cstdint>
#include <memory>

namespace algorithm {

class CopyDecompressor;
class InflateDecompressor;

class DecoderBuffers {
public:
    DecoderBuffers();
    ~DecoderBuffers();
    DecoderBuffers(const DecoderBuffers&) = delete;
    DecoderBuffers& operator=(const DecoderBuffers&) = delete;

    // MethodDecoder::BUFFER_SIZE bytes each.
    std::uint8_t* input();
    std::uint8_t* output();
    CopyDecompressor& copier();
    InflateDecompressor& inflater();

private:
    std::unique_ptr<std::uint8_t[]> input_;
    std::unique_ptr<std::uint8_t[]> output_;
    std::unique_ptr<CopyDecompressor> copier_;
    std::unique_ptr<InflateDecompressor> inflater_;
};

}  // namespace algorithm
