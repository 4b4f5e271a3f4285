// bzip2 decoding in three stages per block:
//
// 1. Entropy: the block header (CRC, origin, the map of byte values in use, 2 to 6 Huffman
//    tables with their lengths coded as deltas, and the selectors, move-to-front coded, that
//    pick a table for every 50 symbols) and then the symbols. Symbols 0 and 1 (RUNA, RUNB) are
//    the digits of a bijective base-2 count of repeats of the front byte; the others are a
//    move-to-front index plus one, and the last one ends the block. The bytes go into the low
//    8 bits of the block array, and their counts per value are kept.
// 2. Inverse Burrows-Wheeler transform: from the counts, each byte's successor index is put
//    into the upper 24 bits of its word; the walk from the origin then visits the bytes in
//    their original order with one memory access per byte (the hot loop, bound by the cache).
// 3. Run-length decoding: after four equal bytes the next byte is a count of further copies.
//    The bytes go into the output buffer, whose contents are written whenever it is nearly
//    full and run through the block's CRC (the non-reflected CRC-32, 8 bytes per step).
//
// Bits are read most significant first through a 64-bit buffer. Past the end of the input it is
// filled with zero bytes and the count of those padding bits is kept: taking any of them means
// the data was cut short, which the header fields check at once and the symbol loop once per
// group of 50 symbols (a symbol takes 20 bits at most, and the padding is bounded).
#include "codecs/bzip2_decompressor.h"

#include <algorithm>
#include <cstring>

#include "errors/algorithm_exception.h"

namespace algorithm {

namespace {

const char* const BAD_STREAM_HEADER = "bad bzip2 stream header in Decompressor";
const char* const BAD_BLOCK_HEADER = "bad bzip2 block header in Decompressor";
const char* const TRUNCATED = "unexpected end of bzip2 data in Decompressor";
const char* const BAD_BLOCK_CRC = "bzip2 block CRC mismatch in Decompressor";
const char* const BAD_STREAM_CRC = "bzip2 stream CRC mismatch in Decompressor";
const char* const RANDOMISED = "randomised bzip2 block not supported in Decompressor";
const char* const BAD_ORIGIN = "bzip2 block origin out of range in Decompressor";
const char* const BAD_TABLES = "bad bzip2 Huffman tables in Decompressor";
const char* const BAD_CODE = "bad code in bzip2 block in Decompressor";
const char* const BLOCK_TOO_LONG = "bzip2 block longer than its block size in Decompressor";

constexpr std::uint32_t INPUT_CHUNK = 65536;
// The output buffer is written once it holds more than this; one step of the run-length stage
// adds at most 255 bytes, so the buffer has that much room beyond.
constexpr std::uint32_t OUTPUT_CHUNK = 65536;
constexpr std::uint32_t OUTPUT_ROOM = OUTPUT_CHUNK + 256;

constexpr std::uint32_t BLOCK_SIZE_UNIT = 100000;
constexpr std::uint32_t MAX_BLOCK_SIZE = 9 * BLOCK_SIZE_UNIT;
constexpr unsigned MIN_TABLES = 2;
constexpr unsigned MAX_TABLES = 6;
constexpr unsigned MAX_ALPHABET = 258;
constexpr unsigned MAX_CODE_LENGTH = 20;
constexpr unsigned GROUP_SIZE = 50;
// Enough selectors for the largest block and its end symbol; some compressors state more,
// which are read and then not used.
constexpr unsigned SELECTORS_KEPT = MAX_BLOCK_SIZE / GROUP_SIZE + 2;
// Codes up to this length are found with one lookup; longer ones (rare) code by code length.
constexpr unsigned LOOKUP_BITS = 10;
// More padding than one symbol and one header field can ask for: the data has ended.
constexpr unsigned MAX_PADDING_BITS = 64;

constexpr std::uint64_t BLOCK_MAGIC = 0x314159265359;
constexpr std::uint64_t END_MAGIC = 0x177245385090;
constexpr std::uint32_t STREAM_MAGIC = 0x425A6800;  // "BZh" and the level digit below

[[noreturn, gnu::noinline]] void fail(const char* message) {
    throw Exception(message, Exception::KIND);
}

struct HuffmanTable {
    // Indexed by the next LOOKUP_BITS bits: the code's length above 9 bits and its symbol
    // below, or 0 where the code is longer.
    std::uint16_t lookup[1u << LOOKUP_BITS];
    // Per code length: the first code of that length and how many there are; the symbols in
    // code order start at offset[length].
    std::uint32_t first[MAX_CODE_LENGTH + 1];
    std::uint32_t count[MAX_CODE_LENGTH + 1];
    std::uint32_t offset[MAX_CODE_LENGTH + 1];
    std::uint16_t symbols[MAX_ALPHABET];
    unsigned longest;
};

// The canonical code of the lengths: shorter codes first, within a length by symbol.
// Over-subscribed lengths fail; an incomplete code leaves codes that fail when met.
void buildTable(HuffmanTable& table, const std::uint8_t* lengths, unsigned alphabet) {
    std::fill(std::begin(table.count), std::end(table.count), 0u);
    for (unsigned s = 0; s < alphabet; ++s) ++table.count[lengths[s]];
    std::int32_t left = 1;
    std::uint32_t code = 0;
    std::uint32_t offset = 0;
    table.longest = 0;
    for (unsigned length = 1; length <= MAX_CODE_LENGTH; ++length) {
        left = left * 2 - static_cast<std::int32_t>(table.count[length]);
        if (left < 0) fail(BAD_TABLES);
        table.first[length] = code;
        table.offset[length] = offset;
        code = (code + table.count[length]) << 1;
        offset += table.count[length];
        if (table.count[length] != 0) table.longest = length;
    }
    std::uint32_t next[MAX_CODE_LENGTH + 1];
    std::copy(std::begin(table.offset), std::end(table.offset), next);
    for (unsigned s = 0; s < alphabet; ++s) table.symbols[next[lengths[s]]++] = s;
    std::fill(std::begin(table.lookup), std::end(table.lookup), std::uint16_t{0});
    for (unsigned length = 1; length <= LOOKUP_BITS; ++length) {
        const unsigned spread = LOOKUP_BITS - length;
        for (std::uint32_t i = 0; i < table.count[length]; ++i) {
            const std::uint32_t start = (table.first[length] + i) << spread;
            const auto entry =
                static_cast<std::uint16_t>(length << 9 | table.symbols[table.offset[length] + i]);
            std::fill(table.lookup + start, table.lookup + start + (1u << spread), entry);
        }
    }
}

}  // namespace

struct Bzip2Decompressor::State {
    // The non-reflected CRC-32 (polynomial 0x04C11DB7), sliced: crcTable[k][b] is byte b
    // followed by k zero bytes.
    std::uint32_t crcTable[8][256];

    std::unique_ptr<std::uint32_t[]> block;
    std::uint32_t blockAllocated = 0;
    std::unique_ptr<std::uint8_t[]> input;
    std::unique_ptr<std::uint8_t[]> output;

    HuffmanTable tables[MAX_TABLES];
    std::uint8_t selectors[SELECTORS_KEPT];
    std::uint8_t lengths[MAX_TABLES][MAX_ALPHABET];

    // One stream's run.
    stream::Input* source = nullptr;
    stream::Output* sink = nullptr;
    const std::uint8_t* next = nullptr;
    const std::uint8_t* end = nullptr;
    bool inputEnded = false;
    std::uint64_t bits = 0;
    unsigned bitCount = 0;
    unsigned paddingBits = 0;
    std::uint32_t outputUsed = 0;
    std::uint64_t written = 0;

    State();
    std::uint64_t run(stream::Input& in, stream::Output& out);
    std::uint32_t startStream(bool first);
    std::uint32_t decodeBlock(std::uint32_t blockSize);
    std::uint32_t readSymbols(std::uint32_t blockSize, unsigned alphabet,
                              const std::uint8_t* byteOfSymbol, unsigned selectorsUsable,
                              std::uint32_t* counts);
    std::uint32_t writeBlock(std::uint32_t length, std::uint32_t origin, std::uint32_t* counts);
    std::uint32_t crcOf(std::uint32_t crc, const std::uint8_t* p, std::uint32_t n) const;
    void flushOutput();

    bool fillChunk();
    void refill();
    bool inputAtEnd();
    std::uint32_t getBits(unsigned n) {
        if (bitCount < n) refill();
        bitCount -= n;
        if (bitCount < paddingBits) fail(TRUNCATED);
        return static_cast<std::uint32_t>((bits >> bitCount) & ((std::uint64_t{1} << n) - 1));
    }
};

Bzip2Decompressor::State::State() {
    for (std::uint32_t b = 0; b < 256; ++b) {
        std::uint32_t c = b << 24;
        for (int i = 0; i < 8; ++i) c = (c & 0x80000000u) ? (c << 1) ^ 0x04C11DB7u : c << 1;
        crcTable[0][b] = c;
    }
    for (int k = 1; k < 8; ++k)
        for (std::uint32_t b = 0; b < 256; ++b) {
            const std::uint32_t c = crcTable[k - 1][b];
            crcTable[k][b] = (c << 8) ^ crcTable[0][c >> 24];
        }
}

bool Bzip2Decompressor::State::fillChunk() {
    if (inputEnded) return false;
    const std::uint32_t n = source->read(input.get(), INPUT_CHUNK);
    if (n == 0) {
        inputEnded = true;
        return false;
    }
    next = input.get();
    end = next + n;
    return true;
}

void Bzip2Decompressor::State::refill() {
    while (bitCount <= 56) {
        if (next == end && !fillChunk()) {
            if (paddingBits >= MAX_PADDING_BITS) fail(TRUNCATED);
            bits <<= 8;
            bitCount += 8;
            paddingBits += 8;
            continue;
        }
        bits = bits << 8 | *next++;
        bitCount += 8;
    }
}

bool Bzip2Decompressor::State::inputAtEnd() {
    return bitCount == paddingBits && next == end && !fillChunk();
}

void Bzip2Decompressor::State::flushOutput() {
    if (outputUsed == 0) return;
    sink->write(output.get(), outputUsed);
    written += outputUsed;
    outputUsed = 0;
}

std::uint64_t Bzip2Decompressor::State::run(stream::Input& in, stream::Output& out) {
    source = &in;
    sink = &out;
    next = end = nullptr;
    inputEnded = false;
    bits = 0;
    bitCount = paddingBits = 0;
    outputUsed = 0;
    written = 0;
    if (!input) input.reset(new std::uint8_t[INPUT_CHUNK]);
    if (!output) output.reset(new std::uint8_t[OUTPUT_ROOM]);

    for (bool first = true;; first = false) {
        const std::uint32_t level = startStream(first);
        if (level == 0) break;
        const std::uint32_t blockSize = level * BLOCK_SIZE_UNIT;
        if (blockAllocated < blockSize) {
            block.reset();
            block.reset(new std::uint32_t[blockSize]);
            blockAllocated = blockSize;
        }
        std::uint32_t combined = 0;
        for (;;) {
            const std::uint64_t magic = std::uint64_t{getBits(24)} << 24 | getBits(24);
            if (magic == BLOCK_MAGIC) {
                combined = (combined << 1 | combined >> 31) ^ decodeBlock(blockSize);
            } else if (magic == END_MAGIC) {
                if (getBits(32) != combined) fail(BAD_STREAM_CRC);
                break;
            } else {
                fail(BAD_BLOCK_HEADER);
            }
        }
        // A stream ends on a byte boundary; padding bits come in whole bytes.
        bitCount -= bitCount % 8;
        if (inputAtEnd()) break;
    }
    flushOutput();
    return written;
}

// Reads "BZh" and the level; returns the level. After the first stream, anything else ends
// the data (0): what follows is not decoded (the next header after an entry's data).
std::uint32_t Bzip2Decompressor::State::startStream(bool first) {
    if (!first) {
        if (bitCount - paddingBits < 32) refill();
        if (bitCount - paddingBits < 32) return 0;
        const auto header = static_cast<std::uint32_t>(bits >> (bitCount - 32));
        const std::uint32_t digit = header & 0xFF;
        if ((header & 0xFFFFFF00u) != STREAM_MAGIC || digit < '1' || digit > '9') return 0;
    }
    const std::uint32_t header = getBits(32);
    const std::uint32_t digit = header & 0xFF;
    if ((header & 0xFFFFFF00u) != STREAM_MAGIC || digit < '1' || digit > '9')
        fail(BAD_STREAM_HEADER);
    return digit - '0';
}

// Decodes one block after its magic into the output; returns its CRC.
std::uint32_t Bzip2Decompressor::State::decodeBlock(std::uint32_t blockSize) {
    const std::uint32_t storedCrc = getBits(32);
    if (getBits(1) != 0) fail(RANDOMISED);
    const std::uint32_t origin = getBits(24);

    // The byte values in use: 16 ranges of 16.
    std::uint8_t byteOfSymbol[256];
    unsigned inUse = 0;
    const std::uint32_t ranges = getBits(16);
    for (unsigned range = 0; range < 16; ++range) {
        if ((ranges & (0x8000u >> range)) == 0) continue;
        const std::uint32_t used = getBits(16);
        for (unsigned b = 0; b < 16; ++b)
            if (used & (0x8000u >> b))
                byteOfSymbol[inUse++] = static_cast<std::uint8_t>(range * 16 + b);
    }
    if (inUse == 0) fail(BAD_TABLES);
    const unsigned alphabet = inUse + 2;

    const unsigned tableCount = getBits(3);
    if (tableCount < MIN_TABLES || tableCount > MAX_TABLES) fail(BAD_TABLES);
    const unsigned selectorCount = getBits(15);
    if (selectorCount == 0) fail(BAD_TABLES);
    std::uint8_t order[MAX_TABLES] = {0, 1, 2, 3, 4, 5};
    for (unsigned i = 0; i < selectorCount; ++i) {
        unsigned position = 0;
        while (getBits(1) != 0)
            if (++position >= tableCount) fail(BAD_TABLES);
        const std::uint8_t table = order[position];
        std::memmove(order + 1, order, position);
        order[0] = table;
        if (i < SELECTORS_KEPT) selectors[i] = table;
    }

    for (unsigned t = 0; t < tableCount; ++t) {
        unsigned length = getBits(5);
        for (unsigned s = 0; s < alphabet; ++s) {
            for (;;) {
                if (length < 1 || length > MAX_CODE_LENGTH) fail(BAD_TABLES);
                if (getBits(1) == 0) break;
                length = getBits(1) ? length - 1 : length + 1;
            }
            lengths[t][s] = static_cast<std::uint8_t>(length);
        }
        buildTable(tables[t], lengths[t], alphabet);
    }

    std::uint32_t counts[256];
    const std::uint32_t length =
        readSymbols(blockSize, alphabet, byteOfSymbol,
                    std::min<unsigned>(selectorCount, SELECTORS_KEPT), counts);
    if (origin >= length) fail(BAD_ORIGIN);

    const std::uint32_t crc = writeBlock(length, origin, counts);
    if (crc != storedCrc) fail(BAD_BLOCK_CRC);
    return crc;
}

// The stub's libraries are built for size; the loops below are built for speed. They throw
// through fail(), which is never inlined (see inflate_decompressor.cpp).
#ifdef ZIPSFX_BUILT_FOR_SIZE
#pragma GCC push_options
#pragma GCC optimize("O2")
#endif

// Decodes the block's symbols into the block array; returns the block's length and leaves
// the count of each byte value in counts.
std::uint32_t Bzip2Decompressor::State::readSymbols(std::uint32_t blockSize, unsigned alphabet,
                                                    const std::uint8_t* byteOfSymbol,
                                                    unsigned selectorsUsable,
                                                    std::uint32_t* counts) {
    std::fill(counts, counts + 256, 0u);
    std::uint8_t front[256];
    std::memcpy(front, byteOfSymbol, alphabet - 2);
    std::uint32_t* const words = block.get();
    const unsigned endOfBlock = alphabet - 1;
    std::uint32_t length = 0;
    std::uint32_t repeat = 0;
    std::uint32_t weight = 1;
    unsigned group = 0;
    unsigned left = 0;
    const HuffmanTable* table = nullptr;
    for (;;) {
        if (left == 0) {
            if (bitCount < paddingBits) fail(TRUNCATED);
            if (group >= selectorsUsable) fail(BAD_CODE);
            table = &tables[selectors[group++]];
            left = GROUP_SIZE;
        }
        --left;
        if (bitCount < MAX_CODE_LENGTH) refill();
        const std::uint32_t peeked = static_cast<std::uint32_t>(bits >> (bitCount - LOOKUP_BITS)) &
                                     ((1u << LOOKUP_BITS) - 1);
        unsigned symbol;
        if (const std::uint16_t entry = table->lookup[peeked]) {
            bitCount -= entry >> 9;
            symbol = entry & 0x1FF;
        } else {
            unsigned codeLength = LOOKUP_BITS + 1;
            for (;; ++codeLength) {
                if (codeLength > table->longest) fail(BAD_CODE);
                const std::uint32_t code =
                    static_cast<std::uint32_t>(bits >> (bitCount - codeLength)) &
                    ((1u << codeLength) - 1);
                const std::uint32_t index = code - table->first[codeLength];
                if (index < table->count[codeLength]) {
                    symbol = table->symbols[table->offset[codeLength] + index];
                    break;
                }
            }
            bitCount -= codeLength;
        }

        if (symbol <= 1) {
            // RUNA adds the weight, RUNB twice the weight; the weight doubles per digit.
            repeat += weight << symbol;
            if (repeat > blockSize) fail(BLOCK_TOO_LONG);
            weight <<= 1;
            continue;
        }
        if (repeat != 0) {
            if (repeat > blockSize - length) fail(BLOCK_TOO_LONG);
            const std::uint8_t b = front[0];
            counts[b] += repeat;
            std::fill(words + length, words + length + repeat, std::uint32_t{b});
            length += repeat;
            repeat = 0;
            weight = 1;
        }
        if (symbol == endOfBlock) break;
        const unsigned position = symbol - 1;
        const std::uint8_t b = front[position];
        // Most positions are small: moving them in place beats calling memmove.
        if (position < 16) {
            for (unsigned i = position; i != 0; --i) front[i] = front[i - 1];
        } else {
            std::memmove(front + 1, front, position);
        }
        front[0] = b;
        if (length >= blockSize) fail(BLOCK_TOO_LONG);
        ++counts[b];
        words[length++] = b;
    }
    if (bitCount < paddingBits) fail(TRUNCATED);
    return length;
}

// Links each byte to its successor, walks the block from its origin through the run-length
// stage into the output; returns the block's CRC.
std::uint32_t Bzip2Decompressor::State::writeBlock(std::uint32_t length, std::uint32_t origin,
                                                   std::uint32_t* counts) {
    std::uint32_t* const words = block.get();
    // The i-th byte of the sorted column is followed by the i-th byte of the stored one: with
    // the counts turned into each value's first place in the sorted column, the byte at i
    // links that place to i.
    std::uint32_t sum = 0;
    for (unsigned value = 0; value < 256; ++value) {
        const std::uint32_t n = counts[value];
        counts[value] = sum;
        sum += n;
    }
    for (std::uint32_t i = 0; i < length; ++i) words[counts[words[i] & 0xFF]++] |= i << 8;

    std::uint8_t* const out = output.get();
    std::uint32_t used = outputUsed;
    std::uint32_t checked = used;
    std::uint32_t crc = 0xFFFFFFFFu;
    std::uint32_t position = words[origin] >> 8;
    unsigned last = 256;
    unsigned run = 0;
    for (std::uint32_t left = length; left != 0; --left) {
        if (used > OUTPUT_CHUNK) {
            crc = crcOf(crc, out + checked, used - checked);
            outputUsed = used;
            flushOutput();
            used = checked = 0;
        }
        const std::uint32_t word = words[position];
        position = word >> 8;
        const unsigned b = word & 0xFF;
        if (run == 4) {
            std::memset(out + used, static_cast<int>(last), b);
            used += b;
            run = 0;
            continue;
        }
        out[used++] = static_cast<std::uint8_t>(b);
        if (b == last) {
            ++run;
        } else {
            last = b;
            run = 1;
        }
    }
    crc = crcOf(crc, out + checked, used - checked);
    outputUsed = used;
    return ~crc;
}

std::uint32_t Bzip2Decompressor::State::crcOf(std::uint32_t crc, const std::uint8_t* p,
                                              std::uint32_t n) const {
    for (; n >= 8; n -= 8, p += 8) {
        crc ^=
            std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[2]} << 8 | p[3];
        crc = crcTable[7][crc >> 24] ^ crcTable[6][(crc >> 16) & 0xFF] ^
              crcTable[5][(crc >> 8) & 0xFF] ^ crcTable[4][crc & 0xFF] ^ crcTable[3][p[4]] ^
              crcTable[2][p[5]] ^ crcTable[1][p[6]] ^ crcTable[0][p[7]];
    }
    for (; n != 0; --n, ++p) crc = (crc << 8) ^ crcTable[0][(crc >> 24) ^ *p];
    return crc;
}

#ifdef ZIPSFX_BUILT_FOR_SIZE
#pragma GCC pop_options
#endif

Bzip2Decompressor::Bzip2Decompressor() : state_(std::make_unique<State>()) {}

Bzip2Decompressor::~Bzip2Decompressor() = default;

std::uint64_t Bzip2Decompressor::process(stream::Input& input, stream::Output& output) {
    return state_->run(input, output);
}

}  // namespace algorithm
