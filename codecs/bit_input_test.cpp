// The two bit inputs at the end of their input and their bit order.
#include <string>

#include <gtest/gtest.h>

#include "codecs/peeking_bit_input.h"
#include "codecs/strict_bit_input.h"
#include "stream/memory_input.h"

namespace {

using algorithm::PeekingBitInput;
using algorithm::StrictBitInput;

TEST(BitInput, BitsComeLeastSignificantFirstAcrossBytes) {
    // 0xB5 = 1011 0101, 0x03: first 3 bits 101 (5), next 7 bits: 10110 from 0xB5's top five
    // (0b10110 = 22) plus the two low bits of 0x03 above them (0b11 << 5) = 118.
    const std::string bytes("\xB5\x03", 2);
    for (int kind = 0; kind < 2; ++kind) {
        stream::MemoryInput input(bytes);
        StrictBitInput strict(input);
        PeekingBitInput peeking(input);
        algorithm::BitInput& bits = kind == 0 ? static_cast<algorithm::BitInput&>(strict)
                                              : static_cast<algorithm::BitInput&>(peeking);
        EXPECT_EQ(bits.getBits(3), 5);
        EXPECT_EQ(bits.getBits(7), 118);
        EXPECT_EQ(bits.getBit(), 0);
    }
}

TEST(BitInput, StrictInputKeepsItsBitsShortAtTheEnd) {
    const std::string one("\xA7", 1);
    stream::MemoryInput input(one);
    StrictBitInput bits(input);
    EXPECT_EQ(bits.getBits(9), -1);
    EXPECT_EQ(bits.count(), 8u);
    EXPECT_EQ(bits.getBits(8), 0xA7);
    EXPECT_EQ(bits.getBits(1), -1);
    EXPECT_EQ(bits.count(), 0u);
}

TEST(BitInput, PeekingInputPadsWithZeroBytesButReportsTheShortage) {
    const std::string one("\xA7", 1);
    stream::MemoryInput input(one);
    PeekingBitInput bits(input);
    EXPECT_EQ(bits.getBits(9), -1);
    EXPECT_EQ(bits.count(), 16u);
    EXPECT_EQ(bits.peek(9), 0xA7);
    // The padded bits are now there, so the same request succeeds.
    EXPECT_EQ(bits.getBits(9), 0xA7);
    EXPECT_EQ(bits.count(), 7u);
}

TEST(BitInput, PeekDropAndInvertedPeek) {
    const std::string two("\x0F\xF0", 2);
    stream::MemoryInput input(two);
    PeekingBitInput bits(input);
    EXPECT_EQ(bits.peek(6), 0x0F);
    EXPECT_EQ(bits.peekInverted(6), 0x30);
    bits.drop(4);
    EXPECT_EQ(bits.peekBit(), 0);
    EXPECT_EQ(bits.peek(8), 0x00);
    bits.drop(8);
    EXPECT_EQ(bits.peek(4), 0xF);
    // Four bits left: the request for five appends a zero byte and fails; asked again, the
    // padded bits are there. A drop that needs a further missing byte drops nothing.
    EXPECT_EQ(bits.peekInverted(5), -1);
    EXPECT_EQ(bits.count(), 12u);
    EXPECT_EQ(bits.peekInverted(5), 0x10);
    bits.drop(13);
    EXPECT_EQ(bits.count(), 20u);
    EXPECT_EQ(bits.peek(4), 0xF);
}

}  // namespace
