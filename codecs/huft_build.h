#pragma once
// The builder of multi-level Huffman decoding tables for Inflate and Implode, and the
// companion that frees them. A table is indexed by the next input bits, least significant
// bit first (the first bit read is a code's most significant bit). The root has 2^m entries
// for m lookup bits; an entry either decodes a code completely or points to a sub-table for
// the longer codes that share its prefix.
//
// Entry layout:
//
//   operation  0..14  base + extra bits: `value` is the base, `operation` extra bits follow
//              15     end of block (symbol 256 of a literal/length code)
//              16     a literal or plain symbol in `value`
//              17..32 a sub-table of 2^(operation - 16) entries starting at index `value`,
//                     indexed by the bits after this entry's `bits`
//              99     no code reaches this entry (an incomplete code, or an invalid symbol)
//   bits       input bits this entry consumes: the rest of the code's length beyond the
//              prefix of its table, or for a sub-table pointer the width of its own table
//   value      base value, symbol, or first index of the sub-table in the same array

#include <cstdint>
#include <vector>

namespace algorithm::zip {

struct HuffmanEntry {
    std::uint8_t operation;
    std::uint8_t bits;
    std::uint32_t value;
};

constexpr std::uint8_t OPERATION_END_OF_BLOCK = 15;
constexpr std::uint8_t OPERATION_LITERAL = 16;
constexpr std::uint8_t OPERATION_INVALID = 99;
// Longest code length the builder accepts.
constexpr unsigned MAX_CODE_LENGTH = 16;
// Most symbols one code may have (Deflate's literal/length alphabet with its two spares).
constexpr unsigned MAX_SYMBOLS = 288;

// The root table and all its sub-tables in one array; empty when no symbol has a code.
using HuffmanTable = std::vector<HuffmanEntry>;

extern const char* const MORE_CODES_THAN_BITS;  // "...: bad input, more codes than bits"
extern const char* const SHORT_INPUT;           // "...: short input"

// Builds the table for n symbols (n <= MAX_SYMBOLS) with the given code lengths (0 = unused,
// at most MAX_CODE_LENGTH). Symbols below s are plain (operation 16 below 256, 15 for 256);
// symbol k >= s takes baseValues[k - s] as its value and extraBits[k - s] as its operation,
// so both tables must have n - s entries. lookupBits is the requested root width on entry,
// lowered to the longest and raised to the shortest code length, and the width used on
// return (0 for an empty table). Throws algorithm::Exception when the lengths over-fill the
// code space; incomplete codes are accepted, and their unused entries are invalid.
void huft_build(const std::uint8_t* lengths, unsigned n, unsigned s,
                const std::uint16_t* baseValues, const std::uint8_t* extraBits, HuffmanTable& table,
                int& lookupBits);

// The same tables with one 32-bit word per entry, in the same shape (the same indices, root
// and sub-table widths): a decoder that walks them takes the same bits at each step as one
// that walks huft_build's entries, and learns from one lookup how many bits a literal, or a
// length or distance with its extra bits, takes.
//
//   bits 0-4    input bits the entry takes: the code's remaining length in its table plus
//               the extra bits of a base (`bits` + `operation`); for a link, `bits`
//   bit 5       0: the low six bits are the count too, for a decoder that shifts by them
//   bits 6-10   a code's remaining length (`bits`; where a base's extra bits start); for a
//               link, the sub-table's index width (`operation` - 16)
//   bit 11      end of block (operation 15)
//   bit 12      link to a sub-table (operations 17 to 32)
//   bit 13      base plus extra bits (operations 0 to 14)
//   bit 14      literal or plain symbol (operation 16)
//   bits 16-31  `value`
//   (none of bits 11-14: operation 99, no code reaches the entry)
using PackedHuffmanTable = std::vector<std::uint32_t>;
constexpr std::uint32_t PACKED_TAKES = 0x1F;
constexpr unsigned PACKED_CODE_SHIFT = 6;
constexpr std::uint32_t PACKED_CODE_MASK = 0x1F;
constexpr std::uint32_t PACKED_END_OF_BLOCK = 1u << 11;
constexpr std::uint32_t PACKED_LINK = 1u << 12;
constexpr std::uint32_t PACKED_BASE = 1u << 13;
constexpr std::uint32_t PACKED_LITERAL = 1u << 14;
constexpr unsigned PACKED_VALUE_SHIFT = 16;
constexpr std::uint32_t PACKED_INVALID = 0;
static_assert(MAX_CODE_LENGTH <= PACKED_CODE_MASK, "a remaining length fits its field");
// The most extra bits of a base: a Deflate distance's 13.
static_assert(MAX_CODE_LENGTH + 13 <= PACKED_TAKES, "a code and its extra bits fit the count");

// huft_build into packed entries; the same checks and messages.
void huft_build(const std::uint8_t* lengths, unsigned n, unsigned s,
                const std::uint16_t* baseValues, const std::uint8_t* extraBits,
                PackedHuffmanTable& table, int& lookupBits);

// Frees a table built by huft_build; nothing happens to an empty one.
void huftFree(HuffmanTable& table);

}  // namespace algorithm::zip
