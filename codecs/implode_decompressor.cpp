// Implode decoding. The three trees arrive as run-length coded lists of code lengths
// (read byte by byte before the bit stream starts) and are turned into decoding tables by
// huft_build. Their codes are stored complemented, so every table index is the complement
// of the next input bits. Output is produced into an 8 KiB window (both dictionary sizes)
// and leaves it in whole windows.
//
// Choices for damaged data: a tree description that ends with the input is as bad as any
// other bad description (nothing is decoded). When the bit input runs dry, its zero padding
// is decoded like any other bits (never its -1 answer as an index), so a stream whose last
// code sits in its final bits still decodes. But the data does not mark its end, so a
// truncated stream would turn zero bits into output until the uncompressed size (up to
// 2 GiB) is used up; decoding therefore ends once the padding exceeds what a valid stream's
// look-ahead can take. The entry's CRC-32 check then rejects what was produced.

#include "codecs/implode_decompressor.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "codecs/huft_build.h"
#include "codecs/peeking_bit_input.h"
#include "errors/algorithm_exception.h"
#include "stream/input.h"
#include "stream/input_filter.h"
#include "stream/output.h"

namespace algorithm::zip {

namespace {

constexpr unsigned LITERAL_SYMBOLS = 256;
constexpr unsigned LENGTH_SYMBOLS = 64;
constexpr unsigned DISTANCE_SYMBOLS = 64;
constexpr int LITERAL_LOOKUP_BITS = 9;
constexpr int LENGTH_LOOKUP_BITS = 7;
constexpr int DISTANCE_LOOKUP_BITS = 7;
// A valid stream's last code lies within its bytes, so past the end the decoder only looks
// ahead, by 16 bits at most (two zero bytes); more than four zero bytes mean damage.
constexpr unsigned MAX_MISSING_BYTES = 4;
// The last length code carries one more byte of length.
constexpr unsigned LONG_LENGTH_CODE = 63;
constexpr int LONG_LENGTH_BITS = 8;

template <std::uint16_t First, std::uint16_t Step>
constexpr std::array<std::uint16_t, 64> arithmetic() {
    std::array<std::uint16_t, 64> values{};
    for (unsigned code = 0; code < values.size(); ++code)
        values[code] = static_cast<std::uint16_t>(First + Step * code);
    return values;
}

// Base values by code: lengths start at 2 without the literal tree, at 3 with it (a coded
// literal is cheaper, so the shortest match worth coding is longer); distances step by the
// number of low bits sent plainly, 64 for the 4 KiB dictionary and 128 for the 8 KiB one.
constexpr auto LENGTH_BASE_TWO_TREES = arithmetic<2, 1>();
constexpr auto LENGTH_BASE_THREE_TREES = arithmetic<3, 1>();
constexpr auto DISTANCE_BASE_4K = arithmetic<1, 64>();
constexpr auto DISTANCE_BASE_8K = arithmetic<1, 128>();
constexpr std::array<std::uint8_t, 64> EXTRA_BITS = [] {
    std::array<std::uint8_t, 64> extra{};
    extra[LONG_LENGTH_CODE] = LONG_LENGTH_BITS;
    return extra;
}();

// Reads one tree description into lengths[0..count): a byte giving the number of run bytes
// minus one, then runs of (count - 1) << 4 | (length - 1). False when the runs do not give
// exactly count lengths or the input ends inside the description.
bool readTreeDescription(stream::Input& input, std::uint8_t* lengths, unsigned count) {
    const int runBytes = input.read();
    if (runBytes == stream::END_OF_STREAM) return false;
    unsigned filled = 0;
    for (int i = 0; i <= runBytes; ++i) {
        const int run = input.read();
        if (run == stream::END_OF_STREAM) return false;
        const unsigned length = (static_cast<unsigned>(run) & 15) + 1;
        const unsigned repeat = (static_cast<unsigned>(run) >> 4) + 1;
        if (repeat > count - filled) return false;
        std::fill_n(lengths + filled, repeat, static_cast<std::uint8_t>(length));
        filled += repeat;
    }
    return filled == count;
}

// Counts the end-of-input answers the bit input gets; each is a zero byte it supplies in
// place of a missing one.
class EndCountingInput final : public stream::InputFilter {
public:
    using InputFilter::InputFilter;

    int read() override {
        const int byte = inner().read();
        if (byte == stream::END_OF_STREAM) ++missing;
        return byte;
    }

    unsigned missing = 0;
};

// One decoding table built by huft_build (packed entries) and its root's lookup bits.
struct Table {
    PackedHuffmanTable entries;
    int lookupBits = 0;
};

unsigned codeLengthOf(std::uint32_t entry) {
    return (entry >> PACKED_CODE_SHIFT) & PACKED_CODE_MASK;
}

// The complement of the next n bits, the index into an Implode table. At the end of the input
// the bit input answers -1 but holds its zero padding; the padding is what gets decoded.
unsigned invertedIndex(PeekingBitInput& bits, int n) {
    const int inverted = bits.peekInverted(n);
    if (inverted >= 0) return static_cast<unsigned>(inverted);
    return ~static_cast<unsigned>(bits.peek(n)) & ((1u << n) - 1);
}

// Decodes one symbol: the entry of its code, whose bits are taken; 0 at an invalid code.
std::uint32_t decodeSymbol(PeekingBitInput& bits, const Table& table) {
    std::uint32_t entry = table.entries[invertedIndex(bits, table.lookupBits)];
    while (entry & PACKED_LINK) {
        bits.drop(entry & PACKED_TAKES);
        const int subBits = static_cast<int>(codeLengthOf(entry));
        entry = table.entries[(entry >> PACKED_VALUE_SHIFT) + invertedIndex(bits, subBits)];
    }
    if (!(entry & (PACKED_LITERAL | PACKED_BASE | PACKED_END_OF_BLOCK))) return 0;
    bits.drop(codeLengthOf(entry));
    return entry;
}

// The low n bits of a plain field; past the end of the input the bit input answers -1, whose
// low bits are all set.
unsigned plainBits(PeekingBitInput& bits, int n) {
    return static_cast<unsigned>(bits.getBits(n)) & ((1u << n) - 1);
}

}  // namespace

struct ImplodeDecompressor::Tables {
    Table literals;
    Table lengths;
    Table distances;
};

ImplodeDecompressor::ImplodeDecompressor(bool literalTree, bool largeWindow)
    : uncompressedSize(stream::UNKNOWN_SIZE),
      literalTree_(literalTree),
      largeWindow_(largeWindow) {}

ImplodeDecompressor::~ImplodeDecompressor() = default;

void ImplodeDecompressor::reset() {
    uncompressedSize.set(stream::UNKNOWN_SIZE);
}

void ImplodeDecompressor::decode(PeekingBitInput& bits, const unsigned& missingBytes,
                                 const Tables& tables, stream::Output& output) {
    const int lowDistanceBits = largeWindow_ ? 7 : 6;
    while (remaining_ > 0 && missingBytes <= MAX_MISSING_BYTES) {
        if (bits.getBit() != 0) {  // a literal; -1 at the end of the input counts as one
            std::uint8_t literal;
            if (literalTree_) {
                const std::uint32_t symbol = decodeSymbol(bits, tables.literals);
                if (symbol == 0) return;
                literal = static_cast<std::uint8_t>(symbol >> PACKED_VALUE_SHIFT);
            } else {
                literal = static_cast<std::uint8_t>(plainBits(bits, 8));
            }
            window_.put(literal, output);
            --remaining_;
            continue;
        }
        const unsigned low = plainBits(bits, lowDistanceBits);
        const std::uint32_t distanceCode = decodeSymbol(bits, tables.distances);
        if (distanceCode == 0) return;
        const std::uint32_t distance = low + (distanceCode >> PACKED_VALUE_SHIFT);
        const std::uint32_t lengthCode = decodeSymbol(bits, tables.lengths);
        if (lengthCode == 0) return;
        std::uint32_t length = lengthCode >> PACKED_VALUE_SHIFT;
        // The code with extra bits (its takes exceed its length): one more byte of length.
        if ((lengthCode & PACKED_TAKES) != codeLengthOf(lengthCode))
            length += plainBits(bits, LONG_LENGTH_BITS);
        remaining_ -= static_cast<std::int32_t>(length);
        window_.copyMatch(distance, length, output);
    }
    window_.flush(output);
}

std::uint64_t ImplodeDecompressor::process(stream::Input& input, stream::Output& output) {
    if (uncompressedSize.read() == stream::UNKNOWN_SIZE)
        generic::raise<Exception>(SIZE_REQUIRED, Exception::KIND);
    const std::uint64_t start = output.tell();
    // A signed 32-bit count: a size of 2 GiB or more decodes nothing.
    remaining_ = static_cast<std::int32_t>(static_cast<std::uint32_t>(uncompressedSize.read()));

    Tables tables;
    std::uint8_t lengths[LITERAL_SYMBOLS];
    if (literalTree_) {
        if (!readTreeDescription(input, lengths, LITERAL_SYMBOLS)) return 0;
        tables.literals.lookupBits = LITERAL_LOOKUP_BITS;
        huft_build(lengths, LITERAL_SYMBOLS, LITERAL_SYMBOLS, nullptr, nullptr,
                   tables.literals.entries, tables.literals.lookupBits);
    }
    if (!readTreeDescription(input, lengths, LENGTH_SYMBOLS)) return 0;
    tables.lengths.lookupBits = LENGTH_LOOKUP_BITS;
    huft_build(lengths, LENGTH_SYMBOLS, 0,
               literalTree_ ? LENGTH_BASE_THREE_TREES.data() : LENGTH_BASE_TWO_TREES.data(),
               EXTRA_BITS.data(), tables.lengths.entries, tables.lengths.lookupBits);
    if (!readTreeDescription(input, lengths, DISTANCE_SYMBOLS)) return 0;
    tables.distances.lookupBits = DISTANCE_LOOKUP_BITS;
    huft_build(lengths, DISTANCE_SYMBOLS, 0,
               largeWindow_ ? DISTANCE_BASE_8K.data() : DISTANCE_BASE_4K.data(), EXTRA_BITS.data(),
               tables.distances.entries, tables.distances.lookupBits);

    EndCountingInput counted(input);
    PeekingBitInput bits(counted);
    window_.reset();
    decode(bits, counted.missing, tables, output);
    output.flush();
    return output.tell() - start;
}

}  // namespace algorithm::zip
