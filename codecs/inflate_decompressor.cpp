// Inflate. One Run decodes one stream: it holds the bit buffer, the input chunk and the
// window position. Codes are looked up in tables built by huft_build.
//
// Window: one buffer of 32 KiB of history, the 32 KiB window being filled, and slack for a
// match that runs past the window's end. Positions are linear, so a match source is always
// `distance` bytes back in the same buffer (at most 32,768, never before the buffer's start).
// When the window is full it is written out, and the buffer moves down by 32 KiB: the written
// window becomes the history. A new stream has no history: until the first window is written,
// a match that reaches before the first output byte is an error, as in zlib ("too far back"),
// so the bytes of an earlier stream left in the buffer are never read. The test is made once
// per match, on the distance, never per byte.
// Deflate64 doubles the window to 64 KiB; its longest match, 65,538 bytes, may fill more than
// one window, which are then written one after the other.
//
// Bits: one machine word (32 bits on i686, 64 on x86-64), least significant bit first. The
// fast loop runs while at least FAST_INPUT bytes are in the chunk. A refill loads one whole
// word unaligned and keeps the bytes that fit, which leaves 24 to 31 bits (56 to 63) in the
// buffer; bits above the count are the next input bits or zeros, so a refill ORs in the same
// bits again. A 64-bit buffer holds a whole match after one refill (a literal/length code, its
// extra bits, a distance code and its extra bits: 15 + 5 + 15 + 13 = 48 bits); a 32-bit one
// is refilled before the distance code and, when the count is short, before its extra bits.
// Deflate64's longer extra bits (16 for a length, 14 for a distance) take one refill more:
// before the distance code on 64 bits, and before a length's extra bits too on 32.
//
// Tables: huft_build's, packed (see huft_build.h): one lookup tells how many bits a literal,
// or a length or distance with its extra bits, takes. Both paths read the same tables, but
// for fixed blocks the fast loop reads a literal/length table as wide as the longest fixed
// code, which needs no sub-tables (the careful path keeps the usual width, see below).
//
// Near the end of the input the careful path takes over. It follows, byte for byte, a bit
// input that appends a zero byte for every byte missing and reports the shortage: a request
// for n bits fails (getBits answers -1) exactly when it reaches further past the end than any
// request before it. The careful path counts how far past the end the requests have reached
// and stops the stream once that is more than MAX_PADDING_BYTES: a real stream ends within
// two bytes of its last code, while zero bits can otherwise decode as codes forever.
#include "codecs/inflate_decompressor.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstring>

#include "errors/algorithm_exception.h"

namespace algorithm {

namespace {

const char* const BAD_CODE = "bad code in Decompressor";
const char* const DATA_ERROR = "error in compressed data in Decompressor";
const char* const BAD_LENGTHS = "bad codeword lengths in Decompressor";
// A code-length repeat that runs past the lengths the block header announced, one message per
// repeat code: 16 (the previous length 3 to 6 times), 17 (a zero 3 to 10 times) and 18 (a zero
// 11 to 138 times).
const char* const PREVIOUS_REPEAT_TOO_LONG = "bad data (1) in Decompressor";
const char* const SHORT_ZERO_RUN_TOO_LONG = "bad data (2) in Decompressor";
const char* const LONG_ZERO_RUN_TOO_LONG = "bad data (3) in Decompressor";
const char* const BAD_BLOCK_TYPE = "bad block type in Decompressor";
const char* const DISTANCE_TOO_FAR = "invalid distance too far back in Decompressor";

// How far a fast match copy may write past its end (16-byte steps).
constexpr std::uint32_t COPY_OVERRUN = 16;
// The compressed bytes read from the input at a time; the buffered input in front holds more.
constexpr std::uint32_t INPUT_CAPACITY = 16384;
constexpr unsigned MAX_PADDING_BYTES = 4;

using BitBuffer = std::size_t;
constexpr unsigned BUFFER_BITS = sizeof(BitBuffer) * 8;
// Bits in the buffer after a refill, at least.
constexpr unsigned REFILLED_BITS = BUFFER_BITS - 8;
// Whether one refill covers a whole Deflate match (see the file comment), and with it two
// literals and the lookup after them.
constexpr bool WIDE_BIT_BUFFER = 15 + 5 + 15 + 13 <= REFILLED_BITS;
// A literal, or a length with its extra bits, after one refill (15 + 5 bits), and after a
// literal the root lookup of the next code (15 + the literal root's width).
static_assert(15 + 5 <= REFILLED_BITS, "one refill must cover a length");

// Tables of RFC 1951, 3.2.5, indexed by symbol - 257 (lengths) and by symbol (distances).
// Literal/length symbols 286 and 287 and distance symbols 30 and 31 may get code lengths
// but stand for nothing: their extra-bits entry 99 makes them invalid codes. Deflate64's
// tables follow.
constexpr std::array<std::uint16_t, 31> LENGTH_BASE = {
    3,  4,  5,  6,  7,  8,  9,  10,  11,  13,  15,  17,  19,  23, 27, 31,
    35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258, 0,  0};
constexpr std::array<std::uint8_t, 31> LENGTH_EXTRA = {
    0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0, 99, 99};
constexpr std::array<std::uint16_t, 32> DISTANCE_BASE = {
    1,   2,   3,   4,   5,    7,    9,    13,   17,   25,   33,   49,    65,    97,    129, 193,
    257, 385, 513, 769, 1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577, 0,   0};
constexpr std::array<std::uint8_t, 32> DISTANCE_EXTRA = {0,  0,  0,  0,  1,  1,  2,  2,  3,  3, 4,
                                                         4,  5,  5,  6,  6,  7,  7,  8,  8,  9, 9,
                                                         10, 10, 11, 11, 12, 12, 13, 13, 99, 99};
// Deflate64 (ZIP method 9): symbol 285 is a length of 3 plus 16 extra bits, more than a base of
// the table builder carries; it is built as a base of 0 without extra bits, which no other
// length has, and each table built is then given its base and bits (see widenLongLength).
// Distance symbols 30 and 31 reach 65,536 bytes back.
constexpr std::uint16_t LONG_LENGTH_MARK = 0;
constexpr std::uint16_t LONG_LENGTH_BASE = 3;
constexpr unsigned LONG_LENGTH_EXTRA = 16;
constexpr std::array<std::uint16_t, 31> LENGTH_BASE_64 = {
    3,  4,  5,  6,  7,  8,  9,  10,  11,  13,  15,  17,  19, 23, 27, 31,
    35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 0,  0,  0};
static_assert(LENGTH_BASE_64[285 - 257] == LONG_LENGTH_MARK, "symbol 285 is marked");
constexpr std::array<std::uint8_t, 31> LENGTH_EXTRA_64 = {
    0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0, 99, 99};
constexpr std::array<std::uint16_t, 32> DISTANCE_BASE_64 = {
    1,    2,    3,    4,    5,    7,     9,     13,    17,    25,   33,
    49,   65,   97,   129,  193,  257,   385,   513,   769,   1025, 1537,
    2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577, 32769, 49153};
constexpr std::array<std::uint8_t, 32> DISTANCE_EXTRA_64 = {
    0, 0, 0, 0, 1, 1, 2,  2,  3,  3,  4,  4,  5,  5,  6,  6,
    7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13, 14, 14};
constexpr std::array<std::uint8_t, 19> CODE_LENGTH_ORDER = {16, 17, 18, 0, 8,  7, 9,  6, 10, 5,
                                                            11, 4,  12, 3, 13, 2, 14, 1, 15};

constexpr unsigned MAX_LITERAL_CODES = 288;
constexpr unsigned MAX_DISTANCE_CODES = 32;
constexpr unsigned LITERAL_BITS = 9;
constexpr unsigned DISTANCE_BITS = 6;
constexpr unsigned CODE_LENGTH_BITS = 7;
constexpr unsigned FIXED_LITERAL_BITS = 7;
constexpr unsigned FIXED_DISTANCE_BITS = 5;
// The fast loop's fixed literal/length table needs no sub-tables: its root is as wide as the
// longest fixed code.
constexpr unsigned FIXED_WIDE_LITERAL_BITS = 9;
static_assert(15 + LITERAL_BITS <= REFILLED_BITS || WIDE_BIT_BUFFER,
              "the next code's root lookup must fit after a literal");
static_assert(15 + FIXED_WIDE_LITERAL_BITS <= REFILLED_BITS || WIDE_BIT_BUFFER,
              "the next code's root lookup must fit after a literal");
static_assert(!WIDE_BIT_BUFFER ||
                  15 + 15 + std::max(LITERAL_BITS, FIXED_WIDE_LITERAL_BITS) <= REFILLED_BITS,
              "two literals and the next lookup must fit one refill");
static_assert(LENGTH_BASE.size() == MAX_LITERAL_CODES - 257, "one base per length symbol");
static_assert(DISTANCE_BASE.size() == MAX_DISTANCE_CODES, "one base per distance symbol");

// The two variants. Deflate: a 32 KiB window, matches of 3 to 258 bytes, 30 distance codes.
// Deflate64: a 64 KiB window, matches of up to 65,538 bytes (length 285 with 16 extra bits)
// and 32 distance codes. Each is a separate instantiation of the decoder, so that Deflate's
// loops are what they would be without the other.
struct DeflateFormat {
    static constexpr std::uint32_t WINDOW_SIZE = 32768;
    static constexpr std::uint32_t MAX_MATCH = 258;
    static constexpr unsigned MOST_LENGTH_EXTRA = 5;
    static constexpr unsigned MOST_DISTANCE_EXTRA = 13;
    static constexpr unsigned FIXED_DISTANCE_CODES = 30;
    static constexpr bool LONG_LENGTH = false;
    static constexpr const std::uint16_t* lengthBase() { return LENGTH_BASE.data(); }
    static constexpr const std::uint8_t* lengthExtra() { return LENGTH_EXTRA.data(); }
    static constexpr const std::uint16_t* distanceBase() { return DISTANCE_BASE.data(); }
    static constexpr const std::uint8_t* distanceExtra() { return DISTANCE_EXTRA.data(); }
};

struct Deflate64Format {
    static constexpr std::uint32_t WINDOW_SIZE = 65536;
    static constexpr std::uint32_t MAX_MATCH = LONG_LENGTH_BASE + 0xFFFF;
    static constexpr unsigned MOST_LENGTH_EXTRA = LONG_LENGTH_EXTRA;
    static constexpr unsigned MOST_DISTANCE_EXTRA = 14;
    static constexpr unsigned FIXED_DISTANCE_CODES = 32;
    static constexpr bool LONG_LENGTH = true;
    static constexpr const std::uint16_t* lengthBase() { return LENGTH_BASE_64.data(); }
    static constexpr const std::uint8_t* lengthExtra() { return LENGTH_EXTRA_64.data(); }
    static constexpr const std::uint16_t* distanceBase() { return DISTANCE_BASE_64.data(); }
    static constexpr const std::uint8_t* distanceExtra() { return DISTANCE_EXTRA_64.data(); }
};
// A Deflate code is at most 15 bits long (the code-length alphabet ends at 15).
static_assert(15 + LONG_LENGTH_EXTRA <= zip::PACKED_TAKES,
              "the long length's code and extra bits fit the count");

// The buffer of a variant: history, the window being filled, and room for a match that
// starts just before the window's end.
template <class Format>
constexpr std::uint32_t bufferSizeOf() {
    return 2 * Format::WINDOW_SIZE + Format::MAX_MATCH + COPY_OVERRUN;
}

// Stands for an empty table (no symbol has a code): every lookup meets an invalid entry.
constexpr std::uint32_t EMPTY_TABLE[1] = {0};

[[gnu::always_inline]] inline BitBuffer lowBits(BitBuffer bits, unsigned n) {
    return bits & ((BitBuffer{1} << n) - 1);
}

[[gnu::always_inline]] inline BitBuffer loadWord(const std::uint8_t* p) {
    BitBuffer word;
    std::memcpy(&word, p, sizeof word);
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
    if constexpr (sizeof word == 8) {
        word = __builtin_bswap64(word);
    } else {
        word = __builtin_bswap32(word);
    }
#endif
    return word;
}

[[noreturn, gnu::noinline]] void fail(const char* message) {
    throw Exception(message, Exception::KIND);
}

}  // namespace

namespace {

// A table as the decoding loops see it.
struct Lookup {
    const std::uint32_t* entries;
    unsigned bits;
};

Lookup lookupOf(const zip::PackedHuffmanTable& table, int bits) {
    if (table.empty()) return Lookup{EMPTY_TABLE, 0};
    return Lookup{table.data(), static_cast<unsigned>(bits)};
}

using zip::PACKED_BASE;
using zip::PACKED_CODE_MASK;
using zip::PACKED_CODE_SHIFT;
using zip::PACKED_END_OF_BLOCK;
using zip::PACKED_LINK;
using zip::PACKED_LITERAL;
using zip::PACKED_TAKES;
using zip::PACKED_VALUE_SHIFT;

[[gnu::always_inline]] inline unsigned codeLengthOf(std::uint32_t entry) {
    return (entry >> PACKED_CODE_SHIFT) & PACKED_CODE_MASK;
}

// The bit buffer and input position of the fast loop, kept in locals there (never in memory
// the window stores could alias). Only the low bits of `count`, below BUFFER_BITS, are the
// count: taking an entry's bits subtracts the whole packed entry, whose low six bits are the
// bits it takes (bit 5 is always clear), and shifts by it, which the processor masks the
// same way; that spares isolating the bits, and what it leaves above is never read.
struct FastBits {
    BitBuffer bits;
    std::uint32_t count;
    const std::uint8_t* next;

    [[gnu::always_inline]] unsigned held() const { return count & (BUFFER_BITS - 1); }
    [[gnu::always_inline]] void refill() {
        bits |= loadWord(next) << held();
        next += (BUFFER_BITS - 1 - held()) / 8;
        count |= REFILLED_BITS;
    }
    [[gnu::always_inline]] void take(unsigned n) {
        bits >>= n;
        count -= n;
    }
    // Takes the bits of a packed entry's code (and extra bits, for a base).
    [[gnu::always_inline]] void takeEntry(std::uint32_t entry) {
        bits >>= entry & (BUFFER_BITS - 1);
        count -= entry;
    }
    // Follows links to the entry that decodes the code.
    [[gnu::always_inline]] std::uint32_t resolve(const std::uint32_t* table, std::uint32_t entry) {
        while (entry & PACKED_LINK) {
            takeEntry(entry);
            entry = table[(entry >> PACKED_VALUE_SHIFT) + lowBits(bits, codeLengthOf(entry))];
        }
        return entry;
    }
    // The same, taking the code first and then its extra bits, for which the buffer may need
    // a refill.
    [[gnu::always_inline]] std::uint32_t codeThenExtra(std::uint32_t entry) {
        const unsigned code = codeLengthOf(entry);
        const unsigned extra = (entry & PACKED_TAKES) - code;
        take(code);
        if (held() < extra) refill();
        const std::uint32_t value =
            (entry >> PACKED_VALUE_SHIFT) + static_cast<std::uint32_t>(lowBits(bits, extra));
        take(extra);
        return value;
    }
    // A length or distance: the base plus the extra bits that follow the code.
    [[gnu::always_inline]] std::uint32_t baseAndExtra(std::uint32_t entry) {
        const unsigned takes = entry & PACKED_TAKES;
        const std::uint32_t value =
            (entry >> PACKED_VALUE_SHIFT) +
            static_cast<std::uint32_t>(lowBits(bits, takes) >> codeLengthOf(entry));
        takeEntry(entry);
        return value;
    }
};
static_assert(PACKED_TAKES < BUFFER_BITS && (PACKED_TAKES & (PACKED_TAKES + 1)) == 0 &&
                  (PACKED_TAKES + 1) * 2 <= (1u << PACKED_CODE_SHIFT),
              "a packed entry's low bits below BUFFER_BITS are its count of bits");

}  // namespace

template <class Format>
class InflateDecompressor::Run {
public:
    static constexpr std::uint32_t WINDOW_SIZE = Format::WINDOW_SIZE;
    // Index of the first byte of the window being filled; the window is full at FULL_WINDOW.
    static constexpr std::uint32_t WINDOW_START = WINDOW_SIZE;
    static constexpr std::uint32_t FULL_WINDOW = WINDOW_START + WINDOW_SIZE;
    // Whether one refill covers a whole match, or at least a length with its extra bits (see
    // the file comment); else the fast loop refills before the distance code and, when the
    // count is short, before the extra bits.
    static constexpr bool WHOLE_MATCH_PER_REFILL =
        15 + Format::MOST_LENGTH_EXTRA + 15 + Format::MOST_DISTANCE_EXTRA <= REFILLED_BITS;
    static constexpr bool LENGTH_PER_REFILL = 15 + Format::MOST_LENGTH_EXTRA <= REFILLED_BITS;
    static constexpr unsigned REFILLS_PER_CODE =
        WHOLE_MATCH_PER_REFILL ? 1 : (LENGTH_PER_REFILL ? 3 : 4);
    // Chunk bytes the fast loop needs for one code: each refill moves on by at most one word
    // less a byte and reads one word.
    static constexpr std::ptrdiff_t FAST_INPUT =
        std::max<std::ptrdiff_t>(16, REFILLS_PER_CODE*(sizeof(BitBuffer) - 1) + sizeof(BitBuffer));

    Run(InflateDecompressor& owner, stream::Input& input, stream::Output& output)
        : owner_(owner),
          input_(input),
          output_(output),
          window_(owner.window_.get()),
          chunk_(owner.input_.get()),
          next_(chunk_),
          end_(chunk_) {}

    // Not inlined into process(), which picks the variant: each variant's decoding stays the
    // function it would be alone.
    [[gnu::noinline]] void decode() {
        bool last = false;
        while (!last) last = decodeBlock();
        output_.write(window_ + WINDOW_START, position_ - WINDOW_START);
        output_.flush();
    }

private:
    bool decodeBlock() {
        const int final = getBits(1);
        const int type = getBits(2);
        switch (type) {
            case 0: storedBlock(); break;
            case 1: fixedBlock(); break;
            case 2: dynamicBlock(); break;
            default: fail(BAD_BLOCK_TYPE);
        }
        return final != 0;
    }

    void storedBlock() {
        drop(bitCount_ % 8);
        const int length = getBits(16);
        const int complement = getBits(16);
        if (length != (~complement & 0xFFFF)) fail(DATA_ERROR);
        int left = length;
        // Whole bytes still in the bit buffer first, then straight from the chunk.
        while (left > 0 && bitCount_ >= 8) {
            put(static_cast<std::uint8_t>(getBits(8)));
            --left;
        }
        if (left > 0) bits_ = 0;
        while (left > 0) {
            if (next_ == end_) refillChunk();
            const std::uint32_t available = static_cast<std::uint32_t>(end_ - next_);
            if (available == 0) {
                // Past the end: the bits the careful path supplies (and its limit).
                put(static_cast<std::uint8_t>(getBits(8)));
                --left;
                continue;
            }
            const std::uint32_t n =
                std::min({static_cast<std::uint32_t>(left), available, FULL_WINDOW - position_});
            std::memcpy(window_ + position_, next_, n);
            next_ += n;
            position_ += n;
            left -= static_cast<int>(n);
            if (position_ == FULL_WINDOW) writeWindow();
        }
    }

    void fixedBlock() {
        if (owner_.fixedLiteralTable_.empty()) {
            std::array<std::uint8_t, MAX_LITERAL_CODES> lengths;
            std::fill(lengths.begin(), lengths.begin() + 144, 8);
            std::fill(lengths.begin() + 144, lengths.begin() + 256, 9);
            std::fill(lengths.begin() + 256, lengths.begin() + 280, 7);
            std::fill(lengths.begin() + 280, lengths.end(), 8);
            owner_.fixedLiteralBits_ = FIXED_LITERAL_BITS;
            zip::huft_build(lengths.data(), MAX_LITERAL_CODES, 257, Format::lengthBase(),
                            Format::lengthExtra(), owner_.fixedLiteralTable_,
                            owner_.fixedLiteralBits_);
            widenLongLength(owner_.fixedLiteralTable_);
            owner_.fixedWideLiteralBits_ = FIXED_WIDE_LITERAL_BITS;
            zip::huft_build(lengths.data(), MAX_LITERAL_CODES, 257, Format::lengthBase(),
                            Format::lengthExtra(), owner_.fixedWideLiteralTable_,
                            owner_.fixedWideLiteralBits_);
            widenLongLength(owner_.fixedWideLiteralTable_);
            std::array<std::uint8_t, Format::FIXED_DISTANCE_CODES> distanceLengths;
            distanceLengths.fill(5);
            owner_.fixedDistanceBits_ = FIXED_DISTANCE_BITS;
            zip::huft_build(distanceLengths.data(), Format::FIXED_DISTANCE_CODES, 0,
                            Format::distanceBase(), Format::distanceExtra(),
                            owner_.fixedDistanceTable_, owner_.fixedDistanceBits_);
        }
        const Lookup distances = lookupOf(owner_.fixedDistanceTable_, owner_.fixedDistanceBits_);
        decodeCodes(lookupOf(owner_.fixedLiteralTable_, owner_.fixedLiteralBits_), distances,
                    lookupOf(owner_.fixedWideLiteralTable_, owner_.fixedWideLiteralBits_),
                    distances);
    }

    void dynamicBlock() {
        const int literalCount = getBits(5) + 257;
        const int distanceCount = getBits(5) + 1;
        const int codeLengthCount = getBits(4) + 4;
        if (literalCount > static_cast<int>(MAX_LITERAL_CODES) ||
            distanceCount > static_cast<int>(MAX_DISTANCE_CODES)) {
            fail(BAD_LENGTHS);
        }

        std::array<std::uint8_t, 19> codeLengthLengths{};
        for (int i = 0; i < codeLengthCount; ++i) {
            // A missing byte (-1) becomes a length no code can have: the builder refuses it.
            codeLengthLengths[CODE_LENGTH_ORDER[i]] = static_cast<std::uint8_t>(getBits(3));
        }
        int codeLengthBits = CODE_LENGTH_BITS;
        zip::huft_build(codeLengthLengths.data(), 19, 19, nullptr, nullptr, owner_.codeLengthTable_,
                        codeLengthBits);
        const Lookup codeLengths = lookupOf(owner_.codeLengthTable_, codeLengthBits);

        const int total = literalCount + distanceCount;
        std::array<std::uint8_t, MAX_LITERAL_CODES + MAX_DISTANCE_CODES> lengths{};
        int i = 0;
        std::uint8_t previous = 0;
        while (i < total) {
            const unsigned symbol = decodeCarefully(codeLengths) >> PACKED_VALUE_SHIFT;
            if (symbol < 16) {
                previous = static_cast<std::uint8_t>(symbol);
                lengths[i++] = previous;
            } else if (symbol == 16) {
                const int repeat = 3 + getBits(2);
                if (i + repeat > total) fail(PREVIOUS_REPEAT_TOO_LONG);
                for (int r = 0; r < repeat; ++r) lengths[i++] = previous;
            } else if (symbol == 17) {
                const int repeat = 3 + getBits(3);
                if (i + repeat > total) fail(SHORT_ZERO_RUN_TOO_LONG);
                for (int r = 0; r < repeat; ++r) lengths[i++] = 0;
                previous = 0;
            } else {
                const int repeat = 11 + getBits(7);
                if (i + repeat > total) fail(LONG_ZERO_RUN_TOO_LONG);
                for (int r = 0; r < repeat; ++r) lengths[i++] = 0;
                previous = 0;
            }
        }

        int literalBits = LITERAL_BITS;
        zip::huft_build(lengths.data(), static_cast<unsigned>(literalCount), 257,
                        Format::lengthBase(), Format::lengthExtra(), owner_.literalTable_,
                        literalBits);
        widenLongLength(owner_.literalTable_);
        int distanceBits = DISTANCE_BITS;
        zip::huft_build(lengths.data() + literalCount, static_cast<unsigned>(distanceCount), 0,
                        Format::distanceBase(), Format::distanceExtra(), owner_.distanceTable_,
                        distanceBits);
        const Lookup literals = lookupOf(owner_.literalTable_, literalBits);
        const Lookup distances = lookupOf(owner_.distanceTable_, distanceBits);
        decodeCodes(literals, distances, literals, distances);
    }

    // Deflate64's length symbol 285 (see LENGTH_BASE_64): its entries, the only bases of value
    // LONG_LENGTH_MARK, get their base and take their 16 extra bits too.
    static void widenLongLength(zip::PackedHuffmanTable& table) {
        if constexpr (Format::LONG_LENGTH) {
            for (std::uint32_t& entry : table) {
                if ((entry & PACKED_BASE) && (entry >> PACKED_VALUE_SHIFT) == LONG_LENGTH_MARK) {
                    entry = (std::uint32_t{LONG_LENGTH_BASE} << PACKED_VALUE_SHIFT) |
                            ((entry & 0xFFFF) + LONG_LENGTH_EXTRA);
                }
            }
        }
    }

    // The codes of one Huffman block, up to its end-of-block code: the fast loop while the
    // chunk holds enough input, the careful path near its end.
    void decodeCodes(const Lookup literals, const Lookup distances, const Lookup fastLiterals,
                     const Lookup fastDistances) {
        for (;;) {
            if (end_ - next_ < FAST_INPUT) {
                refillChunk();
                if (end_ - next_ < FAST_INPUT) {
                    if (decodeOneCarefully(literals, distances)) return;
                    continue;
                }
            }
            FastState state{FastBits{bits_, bitCount_, next_}, window_ + position_};
            const Stop stop = fastLoop(fastLiterals, fastDistances, end_, window_ + validFrom_,
                                       window_ + FULL_WINDOW, state);
            bits_ = state.in.bits;
            bitCount_ = state.in.count;
            next_ = state.in.next;
            position_ = static_cast<std::uint32_t>(state.out - window_);
            switch (stop) {
                case Stop::END_OF_BLOCK: return;
                case Stop::FULL_WINDOW: writeWindow(); break;
                case Stop::SHORT_INPUT: break;
            }
        }
    }

    enum class Stop { END_OF_BLOCK, FULL_WINDOW, SHORT_INPUT };

    // Where the fast loop starts, and where it stopped.
    struct FastState {
        FastBits in;
        std::uint8_t* out;
    };

    // Decodes codes while at least FAST_INPUT bytes are left before `end` and the window has
    // room before `fullWindow` (both hold on entry). Bytes before `valid` are not output of
    // this stream: a match reaching them fails. A function of its arguments alone, so that no
    // register holds the object: the hot state lives in locals (window stores go through a byte
    // pointer, which may alias any member). After a literal the next code's table entry is looked
    // up before the refill (the bits it needs are already there and a refill leaves them alone),
    // which takes the refill off the chain from one code to the next.
    static Stop fastLoop(Lookup fastLiterals, Lookup fastDistances, const std::uint8_t* end,
                         const std::uint8_t* valid, std::uint8_t* fullWindow, FastState& state);

    // How many literals in a row the fast loop may decode before it looks at the window's room
    // and the input again (at least one): each takes a byte of the window and moves the input
    // on by at most one word less a byte. Both hold room for one more code on entry.
    [[gnu::always_inline]] static std::ptrdiff_t literalBudget(const std::uint8_t* out,
                                                               const std::uint8_t* fullWindow,
                                                               const std::uint8_t* next,
                                                               const std::uint8_t* end) {
        const std::ptrdiff_t byInput =
            (end - next - FAST_INPUT) / static_cast<std::ptrdiff_t>(sizeof(BitBuffer)) + 1;
        return std::min(fullWindow - out, byInput);
    }

    [[gnu::always_inline]] static Stop stopAt(FastState& state, const FastBits& in,
                                              std::uint8_t* out, Stop stop) {
        state.in = in;
        state.in.count = in.held();
        state.out = out;
        return stop;
    }

    // Copies from `from` to `to` in steps of Step bytes until `to` reaches `stop` or passes it.
    template <std::uint32_t Step>
    [[gnu::always_inline]] static void copyInSteps(std::uint8_t* to, const std::uint8_t* from,
                                                   const std::uint8_t* stop) {
        do {
            std::memcpy(to, from, Step);
            to += Step;
            from += Step;
        } while (to < stop);
    }

    // A match in the fast loop: the source lies `distance` (1 to 32,768) bytes back in the
    // buffer. It may write up to COPY_OVERRUN bytes past its end, into bytes not yet output.
    // Steps of a width no larger than the distance read only bytes already written.
    [[gnu::always_inline]] static void copyMatch(std::uint8_t* to, std::uint32_t distance,
                                                 std::uint32_t length) {
        const std::uint8_t* from = to - distance;
        std::uint8_t* const stop = to + length;
        if (distance >= 16) {
            copyInSteps<16>(to, from, stop);
        } else if (distance >= 8) {
            copyInSteps<8>(to, from, stop);
        } else if (distance >= 4) {
            copyInSteps<4>(to, from, stop);
        } else if (distance == 1) {
            const std::uint32_t run = 0x01010101u * *from;
            do {
                std::memcpy(to, &run, 4);
                std::memcpy(to + 4, &run, 4);
                to += 8;
            } while (to < stop);
        } else {
            for (std::uint32_t i = 0; i < length; ++i) to[i] = from[i];
        }
    }

    // One literal, match or end of block through the careful bit operations; true at the
    // end of the block.
    bool decodeOneCarefully(const Lookup literals, const Lookup distances) {
        const std::uint32_t entry = decodeCarefully(literals);
        if (entry & PACKED_LITERAL) {
            put(static_cast<std::uint8_t>(entry >> PACKED_VALUE_SHIFT));
            return false;
        }
        if (entry & PACKED_END_OF_BLOCK) return true;
        const std::uint32_t length = (entry >> PACKED_VALUE_SHIFT) + peek(extraBitsOf(entry));
        drop(extraBitsOf(entry));
        const std::uint32_t distanceEntry = decodeCarefully(distances);
        const std::uint32_t distance =
            (distanceEntry >> PACKED_VALUE_SHIFT) + peek(extraBitsOf(distanceEntry));
        drop(extraBitsOf(distanceEntry));
        if (distance > position_ - validFrom_) fail(DISTANCE_TOO_FAR);
        for (std::uint32_t i = 0; i < length; ++i) put(window_[position_ - distance]);
        return false;
    }

    static unsigned extraBitsOf(std::uint32_t entry) {
        return (entry & PACKED_TAKES) - codeLengthOf(entry);
    }

    // The entry that decodes the next code; its code's bits are taken, a base's extra bits
    // are not.
    std::uint32_t decodeCarefully(const Lookup table) {
        std::uint32_t entry = table.entries[peek(table.bits)];
        while (entry & PACKED_LINK) {
            drop(entry & PACKED_TAKES);
            entry = table.entries[(entry >> PACKED_VALUE_SHIFT) + peek(codeLengthOf(entry))];
        }
        if (!(entry & (PACKED_LITERAL | PACKED_BASE | PACKED_END_OF_BLOCK))) fail(BAD_CODE);
        drop(codeLengthOf(entry));
        return entry;
    }

    // The careful bit operations (see the file comment).
    [[gnu::always_inline]] int getBits(unsigned n) {
        if (!need(n)) return -1;
        const int value = static_cast<int>(lowBits(bits_, n));
        bits_ >>= n;
        bitCount_ -= n;
        return value;
    }
    [[gnu::always_inline]] std::uint32_t peek(unsigned n) {
        need(n);
        return static_cast<std::uint32_t>(lowBits(bits_, n));
    }
    [[gnu::always_inline]] void drop(unsigned n) {
        if (!need(n)) return;
        bits_ >>= n;
        bitCount_ -= n;
    }
    [[gnu::always_inline]] bool need(unsigned n) {
        if (bitCount_ >= n && !inputEnded_) return true;
        return needMore(n);
    }
    bool needMore(unsigned n) {
        while (bitCount_ < n) takeByte();
        if (!inputEnded_) return true;
        const std::uint64_t fed =
            chunkStart_ + static_cast<std::uint64_t>(next_ - chunk_) + padding_;
        const std::uint64_t consumed = 8 * fed - bitCount_;
        const std::uint64_t reach = (consumed + n + 7) / 8;
        if (reach <= inputBytes_ + paddingReached_) return true;
        paddingReached_ = reach - inputBytes_;
        if (paddingReached_ > MAX_PADDING_BYTES) fail(DATA_ERROR);
        return false;
    }
    void takeByte() {
        if (next_ == end_) refillChunk();
        if (next_ != end_) {
            bits_ |= BitBuffer{*next_++} << bitCount_;
        } else {
            ++padding_;  // a zero byte
        }
        bitCount_ += 8;
    }

    // Keeps the unread bytes and reads more behind them; notes the end of the input.
    void refillChunk() {
        if (inputEnded_) return;
        const std::uint32_t unread = static_cast<std::uint32_t>(end_ - next_);
        chunkStart_ += static_cast<std::uint64_t>(next_ - chunk_);
        std::memmove(chunk_, next_, unread);
        const std::uint32_t got = input_.read(chunk_ + unread, INPUT_CAPACITY - unread);
        next_ = chunk_;
        end_ = chunk_ + unread + got;
        inputBytes_ += got;
        if (got == 0) inputEnded_ = true;
    }

    void put(std::uint8_t byte) {
        window_[position_++] = byte;
        if (position_ == FULL_WINDOW) writeWindow();
    }

    // Writes the full window and makes it the history; bytes of a match that ran past the
    // window's end move along and start the next window.
    // A Deflate64 match may be longer than a window: then more than one is full.
    void writeWindow() {
        do {
            output_.write(window_ + WINDOW_START, WINDOW_SIZE);
            std::memmove(window_, window_ + WINDOW_SIZE, position_ - WINDOW_SIZE);
            position_ -= WINDOW_SIZE;
        } while (Format::MAX_MATCH > WINDOW_SIZE && position_ >= FULL_WINDOW);
        validFrom_ = 0;
    }

    InflateDecompressor& owner_;
    stream::Input& input_;
    stream::Output& output_;
    std::uint8_t* const window_;
    std::uint32_t position_ = WINDOW_START;
    // Bytes before this index are not output of this stream (until the first window is out).
    std::uint32_t validFrom_ = WINDOW_START;

    std::uint8_t* const chunk_;
    const std::uint8_t* next_;
    const std::uint8_t* end_;
    std::uint64_t chunkStart_ = 0;  // input bytes before chunk_[0]
    std::uint64_t inputBytes_ = 0;  // input bytes read so far
    bool inputEnded_ = false;
    std::uint64_t padding_ = 0;         // zero bytes fed past the end
    std::uint64_t paddingReached_ = 0;  // how far past the end requests have reached

    BitBuffer bits_ = 0;
    unsigned bitCount_ = 0;
};

// The stub's libraries are built for size; the fast loop is built for speed. It throws
// through a helper that is never inlined: under link-time optimisation GNU ld for PE cannot
// merge the exception family's vtables of code built at two levels.
#ifdef ZIPSFX_BUILT_FOR_SIZE
#pragma GCC push_options
#pragma GCC optimize("O2")
#endif

template <class Format>
typename InflateDecompressor::Run<Format>::Stop InflateDecompressor::Run<Format>::fastLoop(
    const Lookup fastLiterals, const Lookup fastDistances, const std::uint8_t* const end,
    const std::uint8_t* const valid, std::uint8_t* const fullWindow, FastState& state) {
    const std::uint32_t* const literalTable = fastLiterals.entries;
    const std::uint32_t* const distanceTable = fastDistances.entries;
    const BitBuffer literalMask = (BitBuffer{1} << fastLiterals.bits) - 1;
    const BitBuffer distanceMask = (BitBuffer{1} << fastDistances.bits) - 1;
    FastBits in = state.in;
    std::uint8_t* out = state.out;

    in.refill();
    std::uint32_t entry = literalTable[in.bits & literalMask];
    // Literals up to here need no look at the window's room or the input.
    std::uint8_t* literalLimit = out + literalBudget(out, fullWindow, in.next, end);
    for (;;) {
        if (entry & PACKED_LITERAL) {
            in.takeEntry(entry);
            *out++ = static_cast<std::uint8_t>(entry >> PACKED_VALUE_SHIFT);
            if (out >= literalLimit) {
                if (out >= fullWindow) return stopAt(state, in, out, Stop::FULL_WINDOW);
                if (end - in.next < FAST_INPUT) return stopAt(state, in, out, Stop::SHORT_INPUT);
                literalLimit = out + literalBudget(out, fullWindow, in.next, end);
            }
            entry = literalTable[in.bits & literalMask];
            if constexpr (WIDE_BIT_BUFFER) {
                // A second literal from the same refill: one took at most 15 of its 56 bits,
                // which leaves a second literal and the lookup after it.
                if (entry & PACKED_LITERAL) {
                    in.takeEntry(entry);
                    *out++ = static_cast<std::uint8_t>(entry >> PACKED_VALUE_SHIFT);
                    if (out >= literalLimit) {
                        if (out >= fullWindow) return stopAt(state, in, out, Stop::FULL_WINDOW);
                        if (end - in.next < FAST_INPUT)
                            return stopAt(state, in, out, Stop::SHORT_INPUT);
                        literalLimit = out + literalBudget(out, fullWindow, in.next, end);
                    }
                    entry = literalTable[in.bits & literalMask];
                }
            }
            in.refill();
            continue;
        }
        if (entry & PACKED_BASE) {
            std::uint32_t length;
            if constexpr (LENGTH_PER_REFILL) {
                length = in.baseAndExtra(entry);
            } else {
                length = in.codeThenExtra(entry);
            }
            if constexpr (!WHOLE_MATCH_PER_REFILL) in.refill();
            entry = in.resolve(distanceTable, distanceTable[in.bits & distanceMask]);
            if (!(entry & PACKED_BASE)) fail(BAD_CODE);
            std::uint32_t distance;
            if constexpr (WHOLE_MATCH_PER_REFILL) {
                distance = in.baseAndExtra(entry);
            } else {
                distance = in.codeThenExtra(entry);
            }
            // Always true once the first window is out (`valid` is then the buffer's start).
            if (__builtin_expect(static_cast<std::ptrdiff_t>(distance) > out - valid, 0))
                fail(DISTANCE_TOO_FAR);
            copyMatch(out, distance, length);
            out += length;
            if (out >= fullWindow) return stopAt(state, in, out, Stop::FULL_WINDOW);
            if (end - in.next < FAST_INPUT) return stopAt(state, in, out, Stop::SHORT_INPUT);
            literalLimit = out + literalBudget(out, fullWindow, in.next, end);
            in.refill();
            entry = literalTable[in.bits & literalMask];
            continue;
        }
        if (entry & PACKED_LINK) {
            entry = in.resolve(literalTable, entry);
            continue;
        }
        if (entry & PACKED_END_OF_BLOCK) {
            in.takeEntry(entry);
            return stopAt(state, in, out, Stop::END_OF_BLOCK);
        }
        fail(BAD_CODE);
    }
}

#ifdef ZIPSFX_BUILT_FOR_SIZE
#pragma GCC pop_options
#endif

InflateDecompressor::InflateDecompressor(InflateVariant variant)
    : variant_(variant),
      window_(
          new std::uint8_t[variant == InflateVariant::DEFLATE64 ? bufferSizeOf<Deflate64Format>()
                                                                : bufferSizeOf<DeflateFormat>()]),
      input_(new std::uint8_t[INPUT_CAPACITY]) {}

InflateDecompressor::~InflateDecompressor() = default;

std::uint64_t InflateDecompressor::process(stream::Input& input, stream::Output& output) {
    const std::uint64_t start = output.tell();
    if (variant_ == InflateVariant::DEFLATE64) {
        Run<Deflate64Format>(*this, input, output).decode();
    } else {
        Run<DeflateFormat>(*this, input, output).decode();
    }
    return output.tell() - start;
}

}  // namespace algorithm
