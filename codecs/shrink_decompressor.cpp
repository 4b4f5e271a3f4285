// Shrink decoding. The dictionary is three flat arrays: for each code its prefix code and
// last byte, and a stack in which a string is assembled from its end towards its start.
//
// Where a damaged stream leaves the format's ground (a code width above 13 bits, a chain
// longer than the stack, which only a cycle in the dictionary can make), decoding ends as
// it does at the end of the compressed bytes: what was written stays, and the CRC-32 check
// of the entry decides.

#include "codecs/shrink_decompressor.h"

#include "codecs/strict_bit_input.h"
#include "errors/algorithm_exception.h"
#include "stream/limited_input.h"

namespace algorithm {

namespace {

constexpr int FIRST_WIDTH = 9;
constexpr int LAST_WIDTH = 13;
constexpr unsigned DICTIONARY_SIZE = 8192;
constexpr unsigned STACK_SIZE = 8192;
constexpr unsigned CONTROL_CODE = 256;
constexpr unsigned FIRST_FREE_CODE = 257;
constexpr int WIDEN = 1;
constexpr int CLEAR_LEAVES = 2;
constexpr std::uint16_t FREE = 0xFFFF;
// Marks a code as a leaf candidate while partial clearing runs.
constexpr std::uint16_t LEAF_MARK = 0x8000;

// Every code the widest code width can name indexes the dictionary, so no code read from
// the stream needs a range check.
static_assert((1u << LAST_WIDTH) == DICTIONARY_SIZE, "codes must fit the dictionary");
static_assert(DICTIONARY_SIZE <= LEAF_MARK, "the mark bit must lie above every code");

}  // namespace

ShrinkDecompressor::ShrinkDecompressor()
    : prefix_(new std::uint16_t[DICTIONARY_SIZE]),
      suffix_(new std::uint8_t[DICTIONARY_SIZE]),
      stack_(new std::uint8_t[STACK_SIZE]) {}

ShrinkDecompressor::~ShrinkDecompressor() = default;

void ShrinkDecompressor::initialiseDictionary() {
    for (unsigned code = 0; code < DICTIONARY_SIZE; ++code) {
        prefix_[code] = code < CONTROL_CODE ? 0 : FREE;
        suffix_[code] = static_cast<std::uint8_t>(code);
    }
    // A walk can reach the control code only when the stream began with it; that code was
    // written as its low byte, 0, so the strings built on it start with 0 as well.
    suffix_[CONTROL_CODE] = 0;
}

std::uint32_t ShrinkDecompressor::assembleString(unsigned code) {
    unsigned place = STACK_SIZE;
    // An undefined code stands for the previous string followed by that string's first
    // byte (the string being defined by this very code).
    while (code > CONTROL_CODE) {
        if (place == 1) return 0;
        if (prefix_[code] == FREE) {
            stack_[--place] = finalByte_;
            code = previous_;
        } else {
            stack_[--place] = suffix_[code];
            code = prefix_[code];
        }
    }
    finalByte_ = suffix_[code];
    stack_[--place] = finalByte_;
    return STACK_SIZE - place;
}

void ShrinkDecompressor::advanceNextFree(unsigned from) {
    nextFree_ = from;
    while (nextFree_ < DICTIONARY_SIZE && prefix_[nextFree_] != FREE) ++nextFree_;
}

// Removes every entry below nextFree that is no other entry's prefix: mark them all, unmark
// each one some entry points to, free what stays marked.
//
// Only the marked range is unmarked. An entry's prefix may lie above it, and may even be a
// free code (when the string it was built on was itself cleared); taking the mark bit off
// such a free code's 0xFFFF would turn it into a defined code whose prefix, 0x7FFF, lies far
// outside the dictionary.
void ShrinkDecompressor::clearPartially() {
    const unsigned end = nextFree_;
    for (unsigned code = FIRST_FREE_CODE; code < end; ++code) prefix_[code] |= LEAF_MARK;
    for (unsigned code = FIRST_FREE_CODE; code < end; ++code) {
        const unsigned parent = prefix_[code] & ~LEAF_MARK;
        if (parent > CONTROL_CODE && parent < end)
            prefix_[parent] &= static_cast<std::uint16_t>(~LEAF_MARK);
    }
    for (unsigned code = FIRST_FREE_CODE; code < end; ++code) {
        if (prefix_[code] & LEAF_MARK) prefix_[code] = FREE;
    }
    advanceNextFree(FIRST_FREE_CODE);
}

std::uint64_t ShrinkDecompressor::process(stream::Input& input, stream::Output& output,
                                          std::uint64_t size) {
    const std::uint64_t start = output.tell();
    stream::LimitedInput limited(input, size);
    StrictBitInput bits(limited);
    initialiseDictionary();

    int width = FIRST_WIDTH;
    const int first = bits.getBits(FIRST_WIDTH);
    if (first < 0) generic::raise<Exception>(FIRST_CODE_MISSING, KIND);
    output.write(static_cast<std::uint8_t>(first));
    previous_ = static_cast<unsigned>(first);
    finalByte_ = static_cast<std::uint8_t>(first);
    nextFree_ = FIRST_FREE_CODE;

    for (;;) {
        int code = bits.getBits(width);
        bool widthExhausted = false;
        while (code == static_cast<int>(CONTROL_CODE)) {
            const int operation = bits.getBits(width);
            if (operation == WIDEN) {
                if (width == LAST_WIDTH) {
                    widthExhausted = true;
                    break;
                }
                ++width;
            } else if (operation == CLEAR_LEAVES) {
                clearPartially();
            }
            code = bits.getBits(width);
        }
        if (code < 0 || widthExhausted) break;
        const std::uint32_t length = assembleString(static_cast<unsigned>(code));
        if (length == 0) break;
        output.write(stack_.get() + (STACK_SIZE - length), length);
        if (nextFree_ < DICTIONARY_SIZE) {
            prefix_[nextFree_] = static_cast<std::uint16_t>(previous_);
            suffix_[nextFree_] = finalByte_;
            advanceNextFree(nextFree_ + 1);
        }
        previous_ = static_cast<unsigned>(code);
    }
    output.flush();
    return output.tell() - start;
}

}  // namespace algorithm
