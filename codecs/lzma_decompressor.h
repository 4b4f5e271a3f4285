#pragma once
// LZMA as ZIP stores it (method 14): a 4-byte header (the writing SDK's version, 2 bytes, and
// the properties' size, 2 bytes, which must be 5), the 5 properties bytes (lc/lp/pb and the
// dictionary size), then the LZMA data. The data ends with the end-of-stream marker when the
// entry's flags say so, else where the uncompressed size ends. The decoding itself is the
// LZMA SDK's (LzmaCore); this class reads the header and holds the data to its size.

#include <cstdint>

#include "codecs/decompressor.h"
#include "codecs/lzma_core.h"

namespace algorithm {

class LzmaDecompressor final : public Decompressor {
public:
    static constexpr const char* TRUNCATED = "truncated LZMA data in lzma decoder";
    static constexpr const char* BAD_PROPERTIES = "invalid LZMA properties in lzma decoder";
    static constexpr const char* ENDS_EARLY =
        "LZMA data ends before the entry's size in lzma decoder";
    static constexpr const char* GOES_ON =
        "LZMA data goes on past the entry's size without its end marker in lzma decoder";
    static constexpr const char* MARKER_MISSING =
        "LZMA data ends at the entry's size without its end marker in lzma decoder";
    static constexpr const char* AFTER_MARKER = "data after the LZMA end marker in lzma decoder";

    // endMarker: the data ends with the end-of-stream marker.
    explicit LzmaDecompressor(bool endMarker) : endMarker_(endMarker) {}

    // Decodes an entry of size uncompressed bytes (UNKNOWN_SIZE where only the marker tells,
    // which it must then hold); returns the number of bytes written.
    std::uint64_t process(stream::Input& input, stream::Output& output,
                          std::uint64_t size) override;
    using Decompressor::process;

private:
    bool endMarker_;
    LzmaCore core_;
};

}  // namespace algorithm
