// Inflate. One Run decodes one stream: it holds the bit buffer, the input chunk and the
// window position. Codes are looked up in tables built by huft_build.
//
// Window: one buffer of 32 KiB of history, the 32 KiB window being filled, and slack for a
// match that runs past the window's end. Positions are linear, so a match source is always
// `distance` bytes back in the same buffer (at most 32,768, never before the buffer's start).
// When the window is full it is written out, and the buffer moves down by 32 KiB: the written
// window becomes the history. The history of a new stream reads as zeros: until the first
// window is written, a match that reaches before the first output byte copies zeros for the
// bytes it finds there (the buffer itself is not cleared for every stream).
//
// Bits: a 64-bit buffer, least significant bit first. The fast loop runs while at least
// 8 input bytes are in the chunk: it tops the buffer up to 56 or more bits with one unaligned
// load, enough for the longest literal/length code, its extra bits, the longest distance code
// and its extra bits (15 + 5 + 15 + 13 = 48). Bits above the count are the next input bits or
// zeros, so topping up ORs in the same bits again.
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
#include <cstring>

#include "errors/algorithm_exception.h"

namespace algorithm {

namespace {

const char* const BAD_CODE = "bad code in Decompressor";
const char* const DATA_ERROR = "error in compressed data in Decompressor";
const char* const BAD_LENGTHS = "bad codeword lengths in Decompressor";
const char* const BAD_DATA_1 = "bad data (1) in Decompressor";
const char* const BAD_DATA_2 = "bad data (2) in Decompressor";
const char* const BAD_DATA_3 = "bad data (3) in Decompressor";
const char* const BAD_BLOCK_TYPE = "bad block type in Decompressor";

constexpr std::uint32_t WINDOW_SIZE = 32768;
// Longest match, and how far a fast match copy may write past its end (16-byte steps).
constexpr std::uint32_t MAX_MATCH = 258;
constexpr std::uint32_t COPY_OVERRUN = 16;
// Index of the first byte of the window being filled; the window is full at FULL_WINDOW.
constexpr std::uint32_t WINDOW_START = WINDOW_SIZE;
constexpr std::uint32_t FULL_WINDOW = WINDOW_START + WINDOW_SIZE;
constexpr std::uint32_t BUFFER_SIZE = FULL_WINDOW + MAX_MATCH + COPY_OVERRUN;
constexpr std::uint32_t INPUT_CAPACITY = 65536;
constexpr unsigned MAX_PADDING_BYTES = 4;
// Bits the fast loop may consume per code after one top-up.
constexpr unsigned FAST_BITS = 56;
static_assert(15 + 5 + 15 + 13 <= FAST_BITS, "one top-up must cover a whole match");

// Tables of RFC 1951, 3.2.5, indexed by symbol - 257 (lengths) and by symbol (distances).
// Literal/length symbols 286 and 287 and distance symbols 30 and 31 may get code lengths
// but stand for nothing: their extra-bits entry 99 makes them invalid codes.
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
constexpr std::array<std::uint8_t, 19> CODE_LENGTH_ORDER = {16, 17, 18, 0, 8,  7, 9,  6, 10, 5,
                                                            11, 4,  12, 3, 13, 2, 14, 1, 15};

constexpr unsigned MAX_LITERAL_CODES = 288;
constexpr unsigned MAX_DISTANCE_CODES = 32;
constexpr unsigned LITERAL_BITS = 9;
constexpr unsigned DISTANCE_BITS = 6;
constexpr unsigned CODE_LENGTH_BITS = 7;
constexpr unsigned FIXED_LITERAL_BITS = 7;
constexpr unsigned FIXED_DISTANCE_BITS = 5;
static_assert(LENGTH_BASE.size() == MAX_LITERAL_CODES - 257, "one base per length symbol");
static_assert(DISTANCE_BASE.size() == MAX_DISTANCE_CODES, "one base per distance symbol");

// Stands for an empty table (no symbol has a code): every lookup meets an invalid entry.
constexpr zip::HuffmanEntry EMPTY_TABLE[1] = {{zip::OPERATION_INVALID, 0, 0}};

[[gnu::always_inline]] inline std::uint64_t lowBits(std::uint64_t bits, unsigned n) {
    return bits & ((std::uint64_t{1} << n) - 1);
}

[[gnu::always_inline]] inline std::uint64_t load64(const std::uint8_t* p) {
    std::uint64_t word;
    std::memcpy(&word, p, sizeof word);
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
    word = __builtin_bswap64(word);
#endif
    return word;
}

[[noreturn, gnu::noinline]] void fail(const char* message) {
    throw Exception(message, Exception::KIND);
}

}  // namespace

// The stub's libraries are built for size; from here on this file is built for speed. Only
// below the helpers that throw (never inlined): under link-time optimisation GNU ld for PE
// cannot merge the exception family's vtables of code built at two levels.
#ifdef ZIPSFX_BUILT_FOR_SIZE
#pragma GCC optimize("O2")
#endif

namespace {

// A table as the decoding loops see it.
struct Lookup {
    const zip::HuffmanEntry* entries;
    unsigned bits;
};

Lookup lookupOf(const zip::HuffmanTable& table, int bits) {
    if (table.empty()) return Lookup{EMPTY_TABLE, 0};
    return Lookup{table.data(), static_cast<unsigned>(bits)};
}

}  // namespace

class InflateDecompressor::Run {
public:
    Run(InflateDecompressor& owner, stream::Input& input, stream::Output& output)
        : owner_(owner),
          input_(input),
          output_(output),
          window_(owner.window_.get()),
          chunk_(owner.input_.get()),
          next_(chunk_),
          end_(chunk_) {}

    void decode() {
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
            zip::huft_build(lengths.data(), MAX_LITERAL_CODES, 257, LENGTH_BASE.data(),
                            LENGTH_EXTRA.data(), owner_.fixedLiteralTable_,
                            owner_.fixedLiteralBits_);
            std::array<std::uint8_t, 30> distanceLengths;
            distanceLengths.fill(5);
            owner_.fixedDistanceBits_ = FIXED_DISTANCE_BITS;
            zip::huft_build(distanceLengths.data(), 30, 0, DISTANCE_BASE.data(),
                            DISTANCE_EXTRA.data(), owner_.fixedDistanceTable_,
                            owner_.fixedDistanceBits_);
        }
        decodeCodes(lookupOf(owner_.fixedLiteralTable_, owner_.fixedLiteralBits_),
                    lookupOf(owner_.fixedDistanceTable_, owner_.fixedDistanceBits_));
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
        zip::huft_build(codeLengthLengths.data(), 19, 19, nullptr, nullptr, codeLengthTable_,
                        codeLengthBits);
        const Lookup codeLengths = lookupOf(codeLengthTable_, codeLengthBits);

        const int total = literalCount + distanceCount;
        std::array<std::uint8_t, MAX_LITERAL_CODES + MAX_DISTANCE_CODES> lengths{};
        int i = 0;
        std::uint8_t previous = 0;
        while (i < total) {
            const unsigned symbol = decodeCarefully(codeLengths).value;
            if (symbol < 16) {
                previous = static_cast<std::uint8_t>(symbol);
                lengths[i++] = previous;
            } else if (symbol == 16) {
                const int repeat = 3 + getBits(2);
                if (i + repeat > total) fail(BAD_DATA_1);
                for (int r = 0; r < repeat; ++r) lengths[i++] = previous;
            } else if (symbol == 17) {
                const int repeat = 3 + getBits(3);
                if (i + repeat > total) fail(BAD_DATA_2);
                for (int r = 0; r < repeat; ++r) lengths[i++] = 0;
                previous = 0;
            } else {
                const int repeat = 11 + getBits(7);
                if (i + repeat > total) fail(BAD_DATA_3);
                for (int r = 0; r < repeat; ++r) lengths[i++] = 0;
                previous = 0;
            }
        }
        zip::huftFree(codeLengthTable_);

        int literalBits = LITERAL_BITS;
        zip::huft_build(lengths.data(), static_cast<unsigned>(literalCount), 257,
                        LENGTH_BASE.data(), LENGTH_EXTRA.data(), literalTable_, literalBits);
        int distanceBits = DISTANCE_BITS;
        zip::huft_build(lengths.data() + literalCount, static_cast<unsigned>(distanceCount), 0,
                        DISTANCE_BASE.data(), DISTANCE_EXTRA.data(), distanceTable_, distanceBits);
        decodeCodes(lookupOf(literalTable_, literalBits), lookupOf(distanceTable_, distanceBits));
    }

    // The codes of one Huffman block, up to its end-of-block code. The hot state lives in
    // locals: window stores go through a byte pointer, which may alias any member. After a
    // literal the next code's table entry is looked up before the bit buffer is topped up
    // (the bits it needs are already there and topping up leaves them alone), which takes
    // the top-up off the chain from one code to the next.
    void decodeCodes(const Lookup literals, const Lookup distances) {
        const zip::HuffmanEntry* const literalEntries = literals.entries;
        const zip::HuffmanEntry* const distanceEntries = distances.entries;
        const std::uint64_t literalMask = (std::uint64_t{1} << literals.bits) - 1;
        const std::uint64_t distanceMask = (std::uint64_t{1} << distances.bits) - 1;
        std::uint8_t* const window = window_;
        std::uint64_t bits = bits_;
        unsigned bitCount = bitCount_;
        const std::uint8_t* next = next_;
        const std::uint8_t* end = end_;
        std::uint32_t position = position_;
        auto save = [&]() __attribute__((always_inline)) {
            bits_ = bits;
            bitCount_ = bitCount;
            next_ = next;
            position_ = position;
        };
        std::uint32_t validFrom = validFrom_;
        auto restore = [&]() __attribute__((always_inline)) {
            bits = bits_;
            bitCount = bitCount_;
            next = next_;
            end = end_;
            position = position_;
            validFrom = validFrom_;
        };
        auto topUp = [&]() __attribute__((always_inline)) {
            bits |= load64(next) << bitCount;
            next += (63 - bitCount) >> 3;
            bitCount |= FAST_BITS;
        };
        for (;;) {
            if (end - next < 8) {
                save();
                refillChunk();
                if (end_ - next_ < 8) {
                    const bool ended = decodeOneCarefully(literals, distances);
                    restore();
                    if (ended) return;
                    continue;
                }
                restore();
            }
            topUp();
            zip::HuffmanEntry entry = literalEntries[bits & literalMask];
            // At least FAST_BITS bits are in the buffer each time round.
            for (;;) {
                while (entry.operation > zip::OPERATION_LITERAL) {
                    if (entry.operation == zip::OPERATION_INVALID) fail(BAD_CODE);
                    bits >>= entry.bits;
                    bitCount -= entry.bits;
                    entry = literalEntries[entry.value +
                                           lowBits(bits, entry.operation - zip::OPERATION_LITERAL)];
                }
                bits >>= entry.bits;
                bitCount -= entry.bits;
                if (entry.operation == zip::OPERATION_LITERAL) {
                    window[position++] = static_cast<std::uint8_t>(entry.value);
                    if (position == FULL_WINDOW) {
                        save();
                        writeWindow();
                        restore();
                    }
                    if (end - next < 8) break;
                    entry = literalEntries[bits & literalMask];
                    topUp();
                    continue;
                }
                if (entry.operation == zip::OPERATION_END_OF_BLOCK) {
                    save();
                    return;
                }
                const std::uint32_t length =
                    entry.value + static_cast<std::uint32_t>(lowBits(bits, entry.operation));
                bits >>= entry.operation;
                bitCount -= entry.operation;

                entry = distanceEntries[bits & distanceMask];
                while (entry.operation > zip::OPERATION_LITERAL) {
                    if (entry.operation == zip::OPERATION_INVALID) fail(BAD_CODE);
                    bits >>= entry.bits;
                    bitCount -= entry.bits;
                    entry =
                        distanceEntries[entry.value +
                                        lowBits(bits, entry.operation - zip::OPERATION_LITERAL)];
                }
                bits >>= entry.bits;
                bitCount -= entry.bits;
                const std::uint32_t distance =
                    entry.value + static_cast<std::uint32_t>(lowBits(bits, entry.operation));
                bits >>= entry.operation;
                bitCount -= entry.operation;

                if (distance <= position - validFrom) {
                    copyMatch(window + position, distance, length);
                } else {
                    copyReachingBeforeTheStart(position, distance, length);
                }
                position += length;
                if (position >= FULL_WINDOW) {
                    save();
                    writeWindow();
                    restore();
                }
                if (end - next < 8) break;
                topUp();
                entry = literalEntries[bits & literalMask];
            }
        }
    }

    // A match in the fast loop: the source lies `distance` (1 to 32,768) bytes back in the
    // buffer. It may write up to COPY_OVERRUN bytes past its end, into bytes not yet output.
    [[gnu::always_inline]] static void copyMatch(std::uint8_t* to, std::uint32_t distance,
                                                 std::uint32_t length) {
        const std::uint8_t* from = to - distance;
        std::uint8_t* const stop = to + length;
        if (distance >= 16) {
            do {
                std::memcpy(to, from, 16);
                to += 16;
                from += 16;
            } while (to < stop);
        } else if (distance >= 8) {
            do {
                std::memcpy(to, from, 8);
                to += 8;
                from += 8;
            } while (to < stop);
        } else if (distance == 1) {
            std::memset(to, *from, length);
        } else {
            for (std::uint32_t i = 0; i < length; ++i) to[i] = from[i];
        }
    }

    // A match of the first window whose source begins before the first output byte: those
    // source bytes read as zeros.
    void copyReachingBeforeTheStart(std::uint32_t position, std::uint32_t distance,
                                    std::uint32_t length) {
        for (std::uint32_t i = 0; i < length; ++i) {
            const std::uint32_t from = position + i - distance;
            window_[position + i] = from < validFrom_ ? 0 : window_[from];
        }
    }

    // One literal, match or end of block through the careful bit operations; true at the
    // end of the block.
    bool decodeOneCarefully(const Lookup literals, const Lookup distances) {
        const zip::HuffmanEntry entry = decodeCarefully(literals);
        if (entry.operation == zip::OPERATION_LITERAL) {
            put(static_cast<std::uint8_t>(entry.value));
            return false;
        }
        if (entry.operation == zip::OPERATION_END_OF_BLOCK) return true;
        const std::uint32_t length = entry.value + peek(entry.operation);
        drop(entry.operation);
        const zip::HuffmanEntry distanceEntry = decodeCarefully(distances);
        const std::uint32_t distance = distanceEntry.value + peek(distanceEntry.operation);
        drop(distanceEntry.operation);
        for (std::uint32_t i = 0; i < length; ++i) {
            const std::uint32_t from = position_ - distance;
            put(from < validFrom_ ? 0 : window_[from]);
        }
        return false;
    }

    zip::HuffmanEntry decodeCarefully(const Lookup table) {
        zip::HuffmanEntry entry = table.entries[peek(table.bits)];
        while (entry.operation > zip::OPERATION_LITERAL) {
            if (entry.operation == zip::OPERATION_INVALID) fail(BAD_CODE);
            drop(entry.bits);
            entry = table.entries[entry.value + peek(entry.operation - zip::OPERATION_LITERAL)];
        }
        drop(entry.bits);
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
    bool need(unsigned n) {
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
            bits_ |= std::uint64_t{*next_++} << bitCount_;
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
    void writeWindow() {
        output_.write(window_ + WINDOW_START, WINDOW_SIZE);
        std::memmove(window_, window_ + WINDOW_SIZE, position_ - WINDOW_SIZE);
        position_ -= WINDOW_SIZE;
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

    std::uint64_t bits_ = 0;
    unsigned bitCount_ = 0;

    zip::HuffmanTable codeLengthTable_;
    zip::HuffmanTable literalTable_;
    zip::HuffmanTable distanceTable_;
};

InflateDecompressor::InflateDecompressor()
    : window_(new std::uint8_t[BUFFER_SIZE]), input_(new std::uint8_t[INPUT_CAPACITY]) {}

InflateDecompressor::~InflateDecompressor() = default;

std::uint64_t InflateDecompressor::process(stream::Input& input, stream::Output& output) {
    const std::uint64_t start = output.tell();
    Run(*this, input, output).decode();
    return output.tell() - start;
}

}  // namespace algorithm
