// Shrink on hand-built code sequences: the dictionary's growth, the KwKwK case, both control
// operations, the compressed-size limit and the ways a damaged stream must stop.

#include "codecs/shrink_decompressor.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "errors/algorithm_exception.h"
#include "stream/memory_input.h"
#include "tests/support/test_bit_writer.h"
#include "tests/support/test_failures.h"
#include "tests/support/test_streams.h"

namespace {

using stream::fakes::RecordingOutput;
using testsupport::BitWriter;

// One code of the stream and the width it is written with.
struct Code {
    unsigned value;
    int width;
};

std::string shrinkStream(const std::vector<Code>& codes) {
    BitWriter writer;
    for (const Code& code : codes) writer.bits(code.value, code.width);
    return writer.bytes();
}

std::string shrink(const std::string& stream, std::uint64_t size) {
    stream::MemoryInput input(stream);
    RecordingOutput output;
    algorithm::ShrinkDecompressor decompressor;
    const std::uint64_t written = decompressor.process(input, output, size);
    EXPECT_EQ(written, output.bytes.size());
    EXPECT_GE(output.flushes, 1);
    return output.bytes;
}

struct ShrinkCase {
    const char* description;
    std::vector<Code> codes;
    std::string expected;
};

class ShrinkStreams : public testing::TestWithParam<ShrinkCase> {};

TEST_P(ShrinkStreams, DecodeToTheHandComputedBytes) {
    const ShrinkCase& c = GetParam();
    SCOPED_TRACE(c.description);
    const std::string stream = shrinkStream(c.codes);
    EXPECT_EQ(shrink(stream, stream.size()), c.expected);
}

const ShrinkCase SHRINK_CASES[] = {
    {"a defined code: 257 becomes 97 followed by 62",
     {{97, 9}, {98, 9}, {257, 9}},
     "\x61\x62\x61\x62"},
    {"a code read before it is defined stands for the previous string plus its first byte",
     {{97, 9}, {257, 9}},
     "\x61\x61\x61"},
    {"256,1 widens the codes that follow",
     {{97, 9}, {256, 9}, {1, 9}, {98, 10}, {257, 10}},
     "abab"},
    {"four widenings reach 13 bits",
     {{97, 9},
      {256, 9},
      {1, 9},
      {256, 10},
      {1, 10},
      {256, 11},
      {1, 11},
      {256, 12},
      {1, 12},
      {98, 13},
      {257, 13}},
     "abab"},
    {"256,2 frees the leaves and the lowest freed code is assigned next",
     // 257 = "ab", 258 = "bc"; both are leaves, so 257 is reused for "cd".
     {{97, 9}, {98, 9}, {99, 9}, {256, 9}, {2, 9}, {100, 9}, {257, 9}},
     "abcdcd"},
    {"256,2 keeps an entry that is another's prefix",
     // 257 = "ab", 258 = "ba", 259 = "aba"; 257 is 259's prefix and survives, 258 and 259
     // go, and 258 is then defined as "ac".
     {{97, 9}, {98, 9}, {257, 9}, {97, 9}, {256, 9}, {2, 9}, {99, 9}, {258, 9}, {257, 9}},
     "ababacacab"},
    {"clearing leaves a free code that an entry's prefix points to free",
     // After the first clear 257 is built on the freed 258; the second clear frees 257 and
     // must leave 258 free, so that 258 is then read as not yet defined ("e" + "e").
     {{97, 9},
      {98, 9},
      {99, 9},
      {258, 9},
      {256, 9},
      {2, 9},
      {100, 9},
      {256, 9},
      {2, 9},
      {101, 9},
      {258, 9}},
     "abcbcdeee"},
    {"a control code with an unknown operation is ignored",
     {{97, 9}, {256, 9}, {7, 9}, {98, 9}},
     "ab"},
    {"a fifth widening leaves the 13-bit dictionary: decoding ends there",
     {{97, 9},
      {256, 9},
      {1, 9},
      {256, 10},
      {1, 10},
      {256, 11},
      {1, 11},
      {256, 12},
      {1, 12},
      {98, 13},
      {256, 13},
      {1, 13},
      {99, 13}},
     "ab"},
    {"a chain that never reaches a byte ends decoding instead of overrunning the stack",
     // 300 is undefined and so is its stand-in, the previous code 300 itself.
     {{300, 9}, {300, 9}, {97, 9}},
     "\x2c"},
    {"a stream that starts with the control code writes 0 and strings built on it start "
     "with 0",
     {{256, 9}, {97, 9}, {257, 9}},
     std::string("\0a\0a", 4)},
};

INSTANTIATE_TEST_SUITE_P(Table, ShrinkStreams, testing::ValuesIn(SHRINK_CASES));

TEST(ShrinkDecompressor, FewerThanNineBitsFailWithItsOwnKind) {
    const std::string stream = shrinkStream({{97, 9}, {98, 9}});
    for (std::uint64_t size : {0, 1}) {
        SCOPED_TRACE(size);
        EXPECT_EQ(testsupport::failureOf([&] { shrink(stream, size); }),
                  (testsupport::Failure{"algorithm::Exception", "ShrinkDecompressor",
                                        "end of stream reading the first code"}));
    }
}

TEST(ShrinkDecompressor, StopsWhereTheCompressedBytesEnd) {
    // The input goes on, but only the entry's bytes count: two bytes hold the first code.
    const std::string stream = shrinkStream({{97, 9}, {98, 9}, {257, 9}});
    EXPECT_EQ(shrink(stream, 2), "a");
    EXPECT_EQ(shrink(stream, 3), "ab");
    EXPECT_EQ(shrink(stream, stream.size()), "abab");
    EXPECT_EQ(shrink(stream, stream::UNKNOWN_SIZE), "abab");
}

TEST(ShrinkDecompressor, TrailingBitsThatDoNotFillACodeAreIgnored) {
    // Three 9-bit codes take 27 bits; the last of four bytes adds 5 bits of ones.
    std::string stream = shrinkStream({{97, 9}, {98, 9}, {99, 9}});
    stream.back() = static_cast<char>(static_cast<unsigned char>(stream.back()) | 0xF8);
    EXPECT_EQ(shrink(stream, stream.size()), "abc");
}

TEST(ShrinkDecompressor, FillsTheDictionaryAndKeepsDecodingWithoutNewEntries) {
    // 9-bit codes of single bytes define 257.. one by one; after widening to 13 bits the
    // whole dictionary fills up (7,935 definitions), then a code defined near the end still
    // decodes and later codes add nothing.
    std::vector<Code> codes;
    std::string expected;
    int width = 9;
    for (unsigned i = 0; i < 8200; ++i) {
        if (i == 200 || i == 500 || i == 1500 || i == 3500) {
            codes.push_back({256, width});
            codes.push_back({1, width});
            ++width;
        }
        const unsigned byte = (i * 7) & 0xFF;
        codes.push_back({byte, width});
        expected.push_back(static_cast<char>(byte));
    }
    // Code 8191 was defined by the 7,936th string: the byte of string 7,934 followed by the
    // first byte of string 7,935.
    codes.push_back({8191, 13});
    expected.push_back(static_cast<char>((7934 * 7) & 0xFF));
    expected.push_back(static_cast<char>((7935 * 7) & 0xFF));
    const std::string stream = shrinkStream(codes);
    EXPECT_EQ(shrink(stream, stream.size()), expected);
}

TEST(ShrinkDecompressor, EveryPrefixOfAStreamEndsCleanly) {
    const std::string stream = shrinkStream(
        {{97, 9}, {98, 9}, {257, 9}, {256, 9}, {1, 9}, {258, 10}, {256, 10}, {2, 10}, {99, 10}});
    const std::string whole = shrink(stream, stream.size());
    for (std::size_t size = 2; size < stream.size(); ++size) {
        const std::string part = shrink(stream, size);
        EXPECT_EQ(whole.compare(0, part.size(), part), 0) << size;
    }
}

}  // namespace
