#pragma once
// Shrink (ZIP method 1): dynamic LZW with codes of 9 to 13 bits, where code 256 escapes to
// the two control operations (widen the codes; clear the dictionary's leaves). It decodes
// until the entry's compressed bytes are used up and checks nothing itself: a damaged
// stream shows as wrong output, which the entry's CRC-32 rejects.

#include <cstdint>
#include <memory>

#include "codecs/decompressor.h"

namespace algorithm {

class ShrinkDecompressor final : public Decompressor {
public:
    // The message and kind of the one failure this decompressor raises itself.
    static constexpr const char* FIRST_CODE_MISSING = "end of stream reading the first code";
    static constexpr const char* KIND = "ShrinkDecompressor";

    ShrinkDecompressor();
    ~ShrinkDecompressor() override;

    using Decompressor::process;
    // size: the number of compressed bytes; the result is the number of bytes written.
    std::uint64_t process(stream::Input& input, stream::Output& output,
                          std::uint64_t size) override;

private:
    void initialiseDictionary();
    // Builds the string of code backwards at the end of the stack; returns its length, or 0
    // when it would not fit (only a damaged stream makes chains that long or cyclic).
    std::uint32_t assembleString(unsigned code);
    void clearPartially();
    void advanceNextFree(unsigned from);

    std::unique_ptr<std::uint16_t[]> prefix_;
    std::unique_ptr<std::uint8_t[]> suffix_;
    std::unique_ptr<std::uint8_t[]> stack_;

    // State of one process().
    unsigned previous_ = 0;
    std::uint8_t finalByte_ = 0;
    unsigned nextFree_ = 0;
};

}  // namespace algorithm
