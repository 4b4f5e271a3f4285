#pragma once
// Implode (ZIP method 6): a 4 KiB or 8 KiB sliding dictionary with Shannon-Fano coded
// lengths and distances and, optionally, Shannon-Fano coded literals. The data does not mark
// its end, so decoding stops once the uncompressed size, which must be set first, has been
// produced. Bad data is not reported here: the entry's CRC-32 check rejects it.

#include <cstdint>
#include <memory>

#include "codecs/decompressor.h"
#include "codecs/output_window.h"
#include "values/value.h"

namespace algorithm {
class PeekingBitInput;
}

namespace algorithm::zip {

class ImplodeDecompressor final : public Decompressor {
public:
    static constexpr const char* SIZE_REQUIRED =
        "algorithm::zip::ImplodeDecompressor::process() requires uncompressed data size";
    static constexpr std::uint32_t WINDOW_SIZE = 8192;

    ImplodeDecompressor(bool literalTree, bool largeWindow);
    ~ImplodeDecompressor() override;

    // Forgets the uncompressed size.
    void reset() override;
    using Decompressor::process;
    // The result is the number of bytes written.
    std::uint64_t process(stream::Input& input, stream::Output& output) override;

    // Bytes to produce; UNKNOWN_SIZE until set.
    engine5::Value<std::uint64_t> uncompressedSize;

private:
    struct Tables;

    // Decodes until the size is used up, an invalid code comes, or missingBytes (the count of
    // zero bytes the bit input supplied past the end of the input) shows damage.
    void decode(PeekingBitInput& bits, const unsigned& missingBytes, const Tables& tables,
                stream::Output& output);

    OutputWindow<WINDOW_SIZE> window_;
    std::int32_t remaining_ = 0;
    bool literalTree_;
    bool largeWindow_;
};

}  // namespace algorithm::zip
