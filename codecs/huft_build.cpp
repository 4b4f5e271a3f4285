// Table building for canonical Huffman codes (RFC 1951, 3.2.2). Codes are assigned in order
// of increasing length and, within one length, of increasing symbol; the table is indexed by
// the code's bits in reading order, which is the canonical code bit-reversed.
//
// A table of k index bits sits after a prefix of w bits. A code of length l <= w + k fills
// every 2^(l - w)-th entry from its index; longer codes that share the next k bits form a
// group that gets its own sub-table, sized to the group's codes: it starts at the first
// (shortest) code's remaining length and grows by one bit while the codes of the next length
// would still leave places empty, never beyond the longest code or the root width.
#include "codecs/huft_build.h"

#include <algorithm>
#include <array>

#include "errors/algorithm_exception.h"

namespace algorithm::zip {

const char* const MORE_CODES_THAN_BITS =
    "algorithm::zip::huft_build(): bad input, more codes than bits";
const char* const SHORT_INPUT = "algorithm::zip::huft_build(): short input";

namespace {

[[noreturn, gnu::noinline]] void refuse(const char* message) {
    throw Exception(message, Exception::KIND);
}

}  // namespace

// The stub's libraries are built for size; from here on this file is built for speed (Inflate
// builds two tables for every dynamic block, and a small entry is little more than one). Only
// below the helper that throws, as in inflate_decompressor.cpp.
#ifdef ZIPSFX_BUILT_FOR_SIZE
#pragma GCC optimize("O2")
#endif

namespace {

constexpr HuffmanEntry INVALID_ENTRY{OPERATION_INVALID, 0, 0};
// Symbol that ends a Deflate block; sub-tables are cut so that its code ends at a table
// boundary, and a decoder at the end of a block looks no further than needed.
constexpr unsigned END_OF_BLOCK = 256;

struct Code {
    std::uint32_t reversed;  // the code's bits in reading order
    unsigned length;
    HuffmanEntry entry;
};

// An entry as each kind of table stores it.
[[gnu::always_inline]] inline HuffmanEntry stored(const HuffmanEntry& entry, HuffmanEntry*) {
    return entry;
}

[[gnu::always_inline]] inline std::uint32_t stored(const HuffmanEntry& entry, std::uint32_t*) {
    const std::uint32_t value = entry.value << PACKED_VALUE_SHIFT;
    if (entry.operation == OPERATION_INVALID) return PACKED_INVALID;
    const std::uint32_t code = std::uint32_t{entry.bits} << PACKED_CODE_SHIFT | entry.bits;
    if (entry.operation == OPERATION_LITERAL) return PACKED_LITERAL | value | code;
    if (entry.operation == OPERATION_END_OF_BLOCK) return PACKED_END_OF_BLOCK | value | code;
    if (entry.operation > OPERATION_LITERAL) {
        const std::uint32_t subBits = entry.operation - OPERATION_LITERAL;
        return PACKED_LINK | value | subBits << PACKED_CODE_SHIFT | entry.bits;
    }
    return PACKED_BASE | value | std::uint32_t{entry.bits} << PACKED_CODE_SHIFT |
           static_cast<std::uint32_t>(entry.bits + entry.operation);
}

// The low `length` bits of code in reverse order (swapping halves, then quarters, ...).
std::uint32_t reverseBits(std::uint32_t code, unsigned length) {
    std::uint32_t v = code;
    v = ((v >> 1) & 0x5555) | ((v & 0x5555) << 1);
    v = ((v >> 2) & 0x3333) | ((v & 0x3333) << 2);
    v = ((v >> 4) & 0x0F0F) | ((v & 0x0F0F) << 4);
    v = ((v >> 8) & 0x00FF) | ((v & 0x00FF) << 8);
    return v >> (16 - length);
}

// Makes the table `size` entries long, the new ones reached by no code.
void grow(HuffmanTable& table, std::size_t size) {
    table.resize(size, INVALID_ENTRY);
}
void grow(PackedHuffmanTable& table, std::size_t size) {
    static_assert(PACKED_INVALID == 0, "a new packed entry is invalid");
    table.resize(size);
}

template <class Entry>
class Builder {
public:
    Builder(std::vector<Entry>& table, unsigned longest, unsigned rootBits,
            unsigned endOfBlockLength)
        : table_(table),
          longest_(longest),
          rootBits_(rootBits),
          endOfBlockLength_(endOfBlockLength) {}

    // Fills the table of `bits` index bits at `start`, after a prefix of `prefix` bits, with
    // the codes [first, last), which all share that prefix.
    void fill(std::size_t start, unsigned bits, unsigned prefix, const Code* first,
              const Code* last) {
        const std::uint32_t indexMask = (std::uint32_t{1} << bits) - 1;
        while (first != last) {
            const std::uint32_t index = (first->reversed >> prefix) & indexMask;
            const unsigned rest = first->length - prefix;
            if (rest <= bits) {
                HuffmanEntry plain = first->entry;
                plain.bits = static_cast<std::uint8_t>(rest);
                Entry* const entries = table_.data() + start;
                const Entry entry = stored(plain, entries);
                for (std::uint32_t i = index; i <= indexMask; i += std::uint32_t{1} << rest) {
                    entries[i] = entry;
                }
                ++first;
                continue;
            }
            const Code* groupEnd = first;
            while (groupEnd != last && ((groupEnd->reversed >> prefix) & indexMask) == index) {
                ++groupEnd;
            }
            const unsigned subPrefix = prefix + bits;
            const unsigned subBits = subTableBits(subPrefix, first, groupEnd);
            const std::size_t subStart = table_.size();
            grow(table_, subStart + (std::size_t{1} << subBits));
            table_[start + index] = stored(
                HuffmanEntry{static_cast<std::uint8_t>(OPERATION_LITERAL + subBits),
                             static_cast<std::uint8_t>(bits), static_cast<std::uint32_t>(subStart)},
                static_cast<Entry*>(nullptr));
            fill(subStart, subBits, subPrefix, first, groupEnd);
            first = groupEnd;
        }
    }

private:
    unsigned subTableBits(unsigned prefix, const Code* first, const Code* last) const {
        std::array<unsigned, MAX_CODE_LENGTH + 1> count{};
        for (const Code* code = first; code != last; ++code) ++count[code->length];
        const unsigned limit = std::min(longest_ - prefix, rootBits_);
        unsigned bits = first->length - prefix;
        if (bits >= limit) {
            bits = limit;
        } else {
            long free = (1L << bits) - static_cast<long>(count[prefix + bits]);
            while (free > 0 && bits < limit) {
                ++bits;
                free = 2 * free - static_cast<long>(count[prefix + bits]);
            }
        }
        if (prefix < endOfBlockLength_ && endOfBlockLength_ < prefix + bits) {
            bits = endOfBlockLength_ - prefix;
        }
        return bits;
    }

    std::vector<Entry>& table_;
    unsigned longest_;
    unsigned rootBits_;
    unsigned endOfBlockLength_;
};

template <class Entry>
void build(const std::uint8_t* lengths, unsigned n, unsigned s, const std::uint16_t* baseValues,
           const std::uint8_t* extraBits, std::vector<Entry>& table, int& lookupBits) {
    table.clear();
    std::array<unsigned, MAX_CODE_LENGTH + 1> count{};
    for (unsigned k = 0; k < n; ++k) {
        // A longer length is no code this builder can place: it over-fills every table.
        if (lengths[k] > MAX_CODE_LENGTH) refuse(MORE_CODES_THAN_BITS);
        ++count[lengths[k]];
    }
    if (count[0] == n) {
        lookupBits = 0;
        return;
    }
    unsigned shortest = 1;
    while (count[shortest] == 0) ++shortest;
    unsigned longest = MAX_CODE_LENGTH;
    while (count[longest] == 0) --longest;
    unsigned rootBits = static_cast<unsigned>(std::max(lookupBits, 0));
    rootBits = std::min(std::max(rootBits, shortest), longest);

    // Kraft: the codes of each length must fit the places the shorter ones left.
    long unused = 1L << shortest;
    for (unsigned length = shortest; length < longest; ++length) {
        unused -= static_cast<long>(count[length]);
        if (unused < 0) refuse(MORE_CODES_THAN_BITS);
        unused *= 2;
    }
    if (unused < static_cast<long>(count[longest])) refuse(SHORT_INPUT);

    // Canonical codes, listed by increasing length, then symbol.
    std::array<std::uint32_t, MAX_CODE_LENGTH + 2> nextCode{};
    for (unsigned length = 1; length <= MAX_CODE_LENGTH; ++length) {
        nextCode[length + 1] = (nextCode[length] + count[length]) << 1;
    }
    std::array<unsigned, MAX_CODE_LENGTH + 2> place{};
    for (unsigned length = 1; length <= MAX_CODE_LENGTH; ++length) {
        place[length + 1] = place[length] + count[length];
    }
    std::array<Code, MAX_SYMBOLS> codes;
    unsigned endOfBlockLength = 0;
    for (unsigned k = 0; k < n; ++k) {
        const unsigned length = lengths[k];
        if (length == 0) continue;
        HuffmanEntry entry;
        if (k < s) {
            entry = HuffmanEntry{k < 256 ? OPERATION_LITERAL : OPERATION_END_OF_BLOCK, 0, k};
        } else {
            entry = HuffmanEntry{extraBits[k - s], 0, baseValues[k - s]};
        }
        codes[place[length]++] = Code{reverseBits(nextCode[length]++, length), length, entry};
        if (k == END_OF_BLOCK) endOfBlockLength = length;
    }

    grow(table, std::size_t{1} << rootBits);
    Builder<Entry> builder(table, longest, rootBits, endOfBlockLength);
    builder.fill(0, rootBits, 0, codes.data(), codes.data() + (n - count[0]));
    lookupBits = static_cast<int>(rootBits);
}

}  // namespace

void huft_build(const std::uint8_t* lengths, unsigned n, unsigned s,
                const std::uint16_t* baseValues, const std::uint8_t* extraBits, HuffmanTable& table,
                int& lookupBits) {
    build(lengths, n, s, baseValues, extraBits, table, lookupBits);
}

void huft_build(const std::uint8_t* lengths, unsigned n, unsigned s,
                const std::uint16_t* baseValues, const std::uint8_t* extraBits,
                PackedHuffmanTable& table, int& lookupBits) {
    build(lengths, n, s, baseValues, extraBits, table, lookupBits);
}

void huftFree(HuffmanTable& table) {
    HuffmanTable().swap(table);
}

}  // namespace algorithm::zip
