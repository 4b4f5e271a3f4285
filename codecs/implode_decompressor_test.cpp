// Implode on hand-built streams (the four variants, the shortest and longest matches, the
// window's far end, copies before the start, bad trees and invalid codes, sizes that decode
// nothing) and round trips through a test-only compressor for the variants no public
// archive shows.

#include "codecs/implode_decompressor.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "errors/algorithm_exception.h"
#include "stream/memory_input.h"
#include "tests/support/test_bit_writer.h"
#include "tests/support/test_failures.h"
#include "tests/support/test_implode_encoder.h"
#include "tests/support/test_streams.h"

namespace {

using legacytest::ImplodeWriter;
using stream::fakes::RecordingOutput;
using testsupport::BitWriter;

// What one run yields: the count process() returned, the output itself and the size of each write.
// The write sizes are kept apart because the joined bytes cannot tell one empty write from no
// write at all, a difference several tests below check.
struct Decoded {
    std::uint64_t result;
    std::string bytes;
    std::vector<std::uint32_t> blockWrites;
};

// Runs one whole stream through a new decompressor, so no window or size carries over between
// cases. A stream that fails to decode shows up here as short or empty output, not as an
// exception.
Decoded explode(bool literalTree, bool largeWindow, const std::string& stream, std::uint64_t size) {
    stream::MemoryInput input(stream);
    RecordingOutput output;
    algorithm::zip::ImplodeDecompressor decompressor(literalTree, largeWindow);
    // The reset has to come before the size is set: it forgets the size, and process() refuses to
    // run without one.
    decompressor.reset();
    decompressor.uncompressedSize.set(size);
    const std::uint64_t result = decompressor.process(input, output);
    decompressor.finish();
    return {result, output.bytes, output.blockSizes()};
}

// Builds a string from byte values. The length comes from the list, so zero bytes are kept, where
// a string made from a plain literal would end at the first one.
std::string bytes(std::initializer_list<int> values) {
    std::string out;
    for (int v : values) out.push_back(static_cast<char>(v));
    return out;
}

// The size asked for and the expected output are separate fields because they can differ: the last
// match before the end may run past the size.
struct ImplodeCase {
    const char* description;
    bool literalTree;
    bool largeWindow;
    std::string stream;
    std::uint64_t size;
    std::string expected;
};

class ImplodeStreams : public testing::TestWithParam<ImplodeCase> {};

TEST_P(ImplodeStreams, DecodeToTheHandComputedBytes) {
    const ImplodeCase& c = GetParam();
    SCOPED_TRACE(c.description);
    const Decoded decoded = explode(c.literalTree, c.largeWindow, c.stream, c.size);
    EXPECT_EQ(decoded.bytes, c.expected);
    // The returned count is held against the bytes expected, not the size asked for. In the
    // overshoot case the size is 3, but both the output and the count are 11.
    EXPECT_EQ(decoded.result, c.expected.size());
}

// The arguments of matchFields are the low distance bits, the distance code, the length code and,
// for length code 63, the extra byte. The shortest match is 2 with two trees and 3 with three, so
// length code 8 with two trees means 10 bytes: after one literal 'm' that makes 11, and the 'n'
// behind it is not decoded because the size of 3 is already used up.
std::vector<ImplodeCase> implodeCases() {
    return {
        {"4 KiB, two trees: length code 0 is a match of 2", false, false,
         ImplodeWriter(false, false).literal('a').matchFields(0, 0, 0).bytes(), 3, "aaa"},
        {"8 KiB, two trees: length code 0 is a match of 2", false, true,
         ImplodeWriter(false, true).literal('a').matchFields(0, 0, 0).bytes(), 3, "aaa"},
        {"4 KiB, three trees: length code 0 is a match of 3", true, false,
         ImplodeWriter(true, false).literal('a').matchFields(0, 0, 0).bytes(), 4, "aaaa"},
        {"8 KiB, three trees: length code 0 is a match of 3", true, true,
         ImplodeWriter(true, true).literal('a').matchFields(0, 0, 0).bytes(), 4, "aaaa"},
        {"two trees: length code 63 adds a byte, 65 + 255", false, false,
         ImplodeWriter(false, false).literal('b').matchFields(0, 0, 63, 255).bytes(), 321,
         std::string(321, 'b')},
        {"three trees: length code 63 adds a byte, 66 + 255", true, true,
         ImplodeWriter(true, true).literal('b').matchFields(0, 0, 63, 255).bytes(), 322,
         std::string(322, 'b')},
        {"4 KiB: the low 6 bits and the code make the distance", false, false,
         // distance 1 + 64 * 0 + 2 = 3
         ImplodeWriter(false, false)
             .literal('x')
             .literal('y')
             .literal('z')
             .matchFields(2, 0, 1)
             .bytes(),
         6, "xyzxyz"},
        {"a match at the start reads zeros", false, false,
         ImplodeWriter(false, false).matchFields(0, 0, 1).literal('q').bytes(), 4,
         bytes({0, 0, 0, 'q'})},
        {"a match reaching before the start reads zeros, then the bytes written", true, false,
         // distance 5 from position 2: three places before the start, then 'a'.
         ImplodeWriter(true, false).literal('a').literal('b').matchFields(4, 0, 1).bytes(), 6,
         bytes({'a', 'b', 0, 0, 0, 'a'})},
        {"a match may give more bytes than the size asks for", false, false,
         ImplodeWriter(false, false).literal('m').matchFields(0, 0, 8).literal('n').bytes(), 3,
         std::string(11, 'm')},
    };
}

INSTANTIATE_TEST_SUITE_P(Table, ImplodeStreams, testing::ValuesIn(implodeCases()));

TEST(ImplodeDecompressor, ReachesBack8192BytesWithTheLargeWindow) {
    // Low bits 127 and distance code 63: 127 + 1 + 128 * 63 = 8,192.
    std::string data;
    ImplodeWriter writer(true, true);
    for (int i = 0; i < 8192; ++i) {
        // Bytes i and i + 512 differ by one, so a copy from the wrong end of the window shows. A
        // source 4,096 bytes back would start with 8, as 4096 / 512 is 8 and 4096 * 131 is a
        // multiple of 256, while the right source starts with 0.
        data.push_back(static_cast<char>((i * 131 + i / 512) & 0xFF));
        writer.literal(static_cast<std::uint8_t>(data.back()));
    }
    writer.matchFields(127, 63, 2);  // length 5
    const Decoded decoded = explode(true, true, writer.bytes(), 8197);
    EXPECT_EQ(decoded.bytes, data + data.substr(0, 5));
    // The literals fill the 8,192-byte window exactly, so it is written out before the match. The
    // match then takes its source from the window just written, and its 5 bytes form the final
    // write.
    EXPECT_EQ(decoded.blockWrites, (std::vector<std::uint32_t>{8192, 5}));
}

TEST(ImplodeDecompressor, SizeZeroReadsTheTreesAndMakesOneEmptyWrite) {
    for (bool literalTree : {false, true}) {
        const Decoded decoded =
            explode(literalTree, false, ImplodeWriter(literalTree, false).literal('a').bytes(), 0);
        EXPECT_EQ(decoded.result, 0u);
        // The braces make a list of one element with the value 0, meaning one write of no bytes,
        // not an empty list.
        EXPECT_EQ(decoded.blockWrites, std::vector<std::uint32_t>{0});
    }
}

// Both sizes are beyond the largest value a signed 32-bit count such as remaining_ can hold, 2^31
// - 1. The stream does contain a literal, so the empty output shows that decoding never began.
TEST(ImplodeDecompressor, ASizeOf2To31OrMoreDecodesNothing) {
    const std::string stream = ImplodeWriter(false, false).literal('a').bytes();
    for (std::uint64_t size : {0x80000000ull, 0xFFFFFFFFull}) {
        const Decoded decoded = explode(false, false, stream, size);
        EXPECT_EQ(decoded.bytes, "");
        EXPECT_EQ(decoded.blockWrites, std::vector<std::uint32_t>{0});
    }
}

TEST(ImplodeDecompressor, RefusesToRunWithoutTheSize) {
    const std::string stream = ImplodeWriter(false, false).literal('a').bytes();
    stream::MemoryInput input(stream);
    RecordingOutput output;
    algorithm::zip::ImplodeDecompressor decompressor(false, false);
    // Setting a size first makes this a test of reset() as well: a decompressor that kept the 1
    // would decode the literal and not throw.
    decompressor.uncompressedSize.set(1);
    decompressor.reset();  // forgets the size
    EXPECT_EQ(
        testsupport::failureOf([&] { decompressor.process(input, output); }),
        (testsupport::Failure{
            "algorithm::Exception", "algorithm",
            "algorithm::zip::ImplodeDecompressor::process() requires uncompressed data size"}));
    EXPECT_EQ(output.bytes, "");
}

struct BadTreeCase {
    const char* description;
    bool literalTree;
    std::string trees;
};

// A valid description of 64 codes of 6 bits. The first byte is the number of run bytes less one,
// so 3 announces four. In each run byte the high four bits are the symbol count less one and the
// low four the bit length less one: 0xF5 is 16 symbols of 6 bits, and 4 * 16 = 64. It must stay
// above the tables built from it, since objects in one source file are initialised in order of
// definition.
const std::string LENGTHS_64 = bytes({3, 0xF5, 0xF5, 0xF5, 0xF5});

// Trees are stored in the order literal (if present), length, distance, so the place of the bad
// description picks the tree under test. The last run byte makes the count wrong: 0xE5 gives 15
// symbols, 48 + 15 = 63; 0x05 adds one, 64 + 1 = 65; 0x15 adds two to 63 and crosses the end at
// 64. For literals, 15 * 16 + 15 = 255.
const BadTreeCase BAD_TREES[] = {
    {"63 lengths for a 64-symbol tree", false, bytes({3, 0xF5, 0xF5, 0xF5, 0xE5}) + LENGTHS_64},
    {"65 lengths for a 64-symbol tree", false,
     bytes({4, 0xF5, 0xF5, 0xF5, 0xF5, 0x05}) + LENGTHS_64},
    {"a run past the distance tree's end", false,
     LENGTHS_64 + bytes({4, 0xF5, 0xF5, 0xF5, 0xE5, 0x15})},
    {"255 lengths for the literal tree", true,
     bytes({15}) + std::string(15, '\xF7') + bytes({0xE7}) + LENGTHS_64 + LENGTHS_64},
    {"the input ends inside a description", false, LENGTHS_64 + bytes({3, 0xF5})},
    {"the input ends before a description", false, LENGTHS_64},
};

TEST(ImplodeDecompressor, ABadTreeDescriptionDecodesNothingAndWritesNothing) {
    for (const BadTreeCase& c : BAD_TREES) {
        SCOPED_TRACE(c.description);
        const Decoded decoded = explode(c.literalTree, false, c.trees, 10);
        EXPECT_EQ(decoded.result, 0u);
        EXPECT_EQ(decoded.bytes, "");
        // A bad tree leaves no write at all, whereas a size of zero with good trees leaves one
        // empty write.
        EXPECT_TRUE(decoded.blockWrites.empty());
    }
}

// A distance tree of 64 codes of 16 bits: 16 runs of 0x3F, each 4 symbols of bit length 16.
// They fill only a 2^-10 part of the code space; an incomplete tree is accepted.
const std::string SIXTEEN_BIT_DISTANCES = bytes({15}) + std::string(16, '\x3F');

// The fields follow in stream order: a 1 bit and eight plain bits for a literal, then a 0 bit, six
// low distance bits, the distance code and the length code for a match. One literal and a match of
// 2 at distance 1 give the three bytes.
TEST(ImplodeDecompressor, TreeRunBytesGiveLengthAndCount) {
    // Distance symbol 0 has the 16-bit code 0, sent complemented: sixteen ones.
    const std::string stream = BitWriter()
                                   .raw(LENGTHS_64 + SIXTEEN_BIT_DISTANCES)
                                   .bits(1, 1)
                                   .byte('a')  // literal 'a'
                                   .bits(0, 1)
                                   .bits(0, 6)
                                   .bits(0xFFFF, 16)   // distance 1
                                   .code(~0u & 63, 6)  // length 2
                                   .bytes();
    EXPECT_EQ(explode(false, false, stream, 3).bytes, "aaa");
}

TEST(ImplodeDecompressor, AnInvalidCodeStopsDecodingAndDropsTheUnwrittenWindow) {
    // All-zero bits complement to all ones, a 16-bit code no distance symbol has.
    const std::string stream = BitWriter()
                                   .raw(LENGTHS_64 + SIXTEEN_BIT_DISTANCES)
                                   .bits(1, 1)
                                   .byte('a')
                                   .bits(0, 1)
                                   .bits(0, 6)
                                   .bits(0, 16)
                                   .bytes();
    // The literal 'a' was decoded, but its window was not yet full when the invalid code came, so
    // it never reached the output and does not count in the result.
    const Decoded decoded = explode(false, false, stream, 10);
    EXPECT_EQ(decoded.result, 0u);
    EXPECT_EQ(decoded.bytes, "");
}

TEST(ImplodeDecompressor, AnInvalidCodeKeepsTheWindowsAlreadyWritten) {
    BitWriter writer;
    writer.raw(LENGTHS_64 + SIXTEEN_BIT_DISTANCES);
    // This is three literals more than a window holds: the first 8,192 are written when the window
    // fills, and the last three are still waiting when the invalid code ends decoding.
    for (int i = 0; i < 8195; ++i) writer.bits(1, 1).byte(static_cast<std::uint8_t>(i));
    writer.bits(0, 1).bits(0, 6).bits(0, 16);
    const Decoded decoded = explode(false, false, writer.bytes(), 9000);
    // This has to be an assertion that ends the test, because the next check indexes byte 8,191.
    ASSERT_EQ(decoded.bytes.size(), 8192u);
    EXPECT_EQ(decoded.bytes[8191], static_cast<char>(8191 & 0xFF));
    EXPECT_EQ(decoded.blockWrites, std::vector<std::uint32_t>{8192});
}

TEST(ImplodeDecompressor, ATruncatedStreamStopsSoonAfterItsInputEnds) {
    // Without the check the zero bits past the end would be decoded until a million bytes
    // were produced. Past the end, a few dozen bits of padding make a few matches at most.
    for (bool literalTree : {false, true}) {
        SCOPED_TRACE(literalTree);
        const std::string stream =
            ImplodeWriter(literalTree, true).literal('t').literal('r').literal('u').bytes();
        // Running out of input, unlike an invalid code, still writes the partly filled window: the
        // three literals are expected although the total stays far below 8,192 bytes. The limit of
        // 2,048 leaves room for six of the longest matches, 3 + 6 * 321 = 1,929.
        const Decoded decoded = explode(literalTree, true, stream, 1000000);
        EXPECT_EQ(decoded.bytes.substr(0, 3), "tru");
        EXPECT_LT(decoded.bytes.size(), 2048u);
    }
}

// Text-like and binary test data from a fixed seed.
std::string sampleData(std::size_t size, unsigned seed) {
    static const char* const WORDS[] = {"the ",  "quick ", "brown ", "fox ",     "jumps ", "over ",
                                        "lazy ", "dog ",   "\r\n",   "implode ", "window "};
    std::mt19937 random(seed);
    std::string data;
    while (data.size() < size) {
        // One pass in eight adds 40 random bytes, which offer few matches and so exercise
        // literals.
        if (random() % 8 == 0) {
            for (int i = 0; i < 40; ++i) data.push_back(static_cast<char>(random()));
        } else if (random() % 16 == 0) {
            // Runs of 300 to 699 equal bytes allow matches at distance 1 up to the longest length,
            // 320 or 321, which needs the extra length byte.
            data.append(300 + random() % 400, static_cast<char>(random()));
        } else {
            data += WORDS[random() % (sizeof WORDS / sizeof WORDS[0])];
        }
    }
    // The last piece may pass the requested size. The loop ends only at or above it, so this cuts
    // and never pads.
    data.resize(size);
    return data;
}

struct Variant {
    bool literalTree;
    bool largeWindow;
};

class ImplodeRoundTrip : public testing::TestWithParam<Variant> {};

TEST_P(ImplodeRoundTrip, CompressedDataDecodesToTheOriginal) {
    const Variant v = GetParam();
    // The sizes cover a lone byte, which leaves nothing to match, a short text, exactly one
    // window, and several windows with a rest: 40,000 = 4 * 8,192 + 7,232.
    for (std::size_t size : {1u, 100u, 8192u, 40000u}) {
        SCOPED_TRACE(size);
        const std::string data = sampleData(size, static_cast<unsigned>(size));
        const std::string stream = legacytest::implode(data, v.literalTree, v.largeWindow);
        const Decoded decoded = explode(v.literalTree, v.largeWindow, stream, data.size());
        // Comparing inside EXPECT_TRUE keeps a failure from printing up to 40,000 bytes of binary
        // data.
        EXPECT_TRUE(decoded.bytes == data);
    }
}

TEST_P(ImplodeRoundTrip, EveryPrefixOfAStreamEndsWithinTheSize) {
    const Variant v = GetParam();
    const std::string data = sampleData(600, 7);
    const std::string stream = legacytest::implode(data, v.literalTree, v.largeWindow);
    // The cuts start at an empty input and pass through the tree descriptions before reaching the
    // codes, so both ways of running out of input are met.
    for (std::size_t cut = 0; cut < stream.size(); ++cut) {
        const Decoded decoded =
            explode(v.literalTree, v.largeWindow, stream.substr(0, cut), data.size());
        // A match may overshoot the size by its length less one byte at most.
        EXPECT_LE(decoded.bytes.size(), data.size() + 320) << cut;
    }
}

INSTANTIATE_TEST_SUITE_P(Variants, ImplodeRoundTrip,
                         testing::Values(Variant{false, false}, Variant{false, true},
                                         Variant{true, false}, Variant{true, true}));

}  // namespace
