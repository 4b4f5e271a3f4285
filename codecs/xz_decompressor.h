#pragma once
// The xz container (method 95): one or more streams, each a 12-byte header, blocks, an index
// and a 12-byte footer, with zero padding between streams. Every CRC-32 of the container is
// checked (stream header and footer, block headers, index), each block's check (none, CRC-32,
// CRC-64 or SHA-256) is verified over its output, a block's stated sizes against what it
// holds, and the index against the blocks. The one filter decoded is LZMA2, whose chunks are
// read here over the SDK's LZMA decoder (LzmaCore); a block with another filter (BCJ, delta)
// is refused with the filter's name, as are the check types xz defines but does not write.

#include <cstdint>

#include "codecs/decompressor.h"
#include "codecs/lzma_core.h"

namespace algorithm {

class XzDecompressor final : public Decompressor {
public:
    static constexpr const char* TRUNCATED = "truncated xz data in xz decoder";
    static constexpr const char* BAD_HEADER = "invalid xz stream header in xz decoder";
    static constexpr const char* BAD_BLOCK_HEADER = "invalid xz block header in xz decoder";
    static constexpr const char* BAD_HEADER_CRC = "xz header CRC-32 mismatch in xz decoder";
    static constexpr const char* BAD_SIZES = "xz block sizes do not match its data in xz decoder";
    static constexpr const char* BAD_PADDING = "invalid xz padding in xz decoder";
    static constexpr const char* BAD_CHECK = "xz block check mismatch in xz decoder";
    static constexpr const char* BAD_INDEX = "xz index does not match the blocks in xz decoder";
    static constexpr const char* BAD_FOOTER = "invalid xz stream footer in xz decoder";
    static constexpr const char* BAD_LZMA2 = "invalid LZMA2 data in xz decoder";
    static constexpr const char* UNSUPPORTED_CHECK = "unsupported xz check type in xz decoder";
    static constexpr const char* UNSUPPORTED_FLAGS = "unsupported xz flags in xz decoder";

    // Decodes the entry's xz data; size is its uncompressed size (UNKNOWN_SIZE when not
    // known), which bounds the dictionary a block needs. Returns the number of bytes written.
    std::uint64_t process(stream::Input& input, stream::Output& output,
                          std::uint64_t size) override;
    using Decompressor::process;

private:
    LzmaCore core_;
};

}  // namespace algorithm
