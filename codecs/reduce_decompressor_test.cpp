// Reduce on hand-built streams: follower sets, the 0x90 escape with each factor's split of
// length and distance, copies before the start of the output, the uncompressed-size limit and
// input that ends early.

#include "codecs/reduce_decompressor.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "stream/memory_input.h"
#include "tests/support/test_bit_writer.h"
#include "tests/support/test_streams.h"

namespace {

using stream::fakes::RecordingOutput;
using testsupport::BitWriter;

// 256 follower counts of 0: every byte of the data is then 8 plain bits.
BitWriter emptyFollowerSets() {
    BitWriter writer;
    for (int i = 0; i < 256; ++i) writer.bits(0, 6);
    return writer;
}

std::string plainStream(const std::string& bytes) {
    return emptyFollowerSets().raw(bytes).bytes();
}

struct Decoded {
    std::string bytes;
    std::vector<std::uint32_t> blockWrites;
};

Decoded reduce(std::uint32_t factor, const std::string& stream, std::uint64_t size) {
    stream::MemoryInput input(stream);
    RecordingOutput output;
    algorithm::ReduceDecompressor decompressor(factor);
    const std::uint64_t written = decompressor.process(input, output, size);
    EXPECT_EQ(written, output.bytes.size());
    EXPECT_GE(output.flushes, 1);
    return {output.bytes, output.blockSizes()};
}

struct ReduceCase {
    const char* description;
    std::uint32_t factor;
    std::string stream;
    std::uint64_t size;
    std::string expected;
};

class ReduceStreams : public testing::TestWithParam<ReduceCase> {};

TEST_P(ReduceStreams, DecodeToTheHandComputedBytes) {
    const ReduceCase& c = GetParam();
    SCOPED_TRACE(c.description);
    EXPECT_EQ(reduce(c.factor, c.stream, c.size).bytes, c.expected);
}

std::string bytes(std::initializer_list<int> values) {
    std::string out;
    for (int v : values) out.push_back(static_cast<char>(v));
    return out;
}

// Follower sets where only byte 0 has followers: 'x', 'y', 'z' (3 entries, 2-bit indexes).
BitWriter threeFollowersOfZero() {
    BitWriter writer;
    for (int i = 255; i >= 1; --i) writer.bits(0, 6);
    return writer.bits(3, 6).byte('x').byte('y').byte('z');
}

const ReduceCase REDUCE_CASES[] = {
    {"all follower sets empty: plain bytes", 1, plainStream("ABC"), 3, "ABC"},
    {"0x90 0x00 is the byte 0x90", 2, plainStream(bytes({0x90, 0x00})), 1, bytes({0x90})},
    {"factor 1: length 5 + 3 from distance 1 repeats the last byte", 1,
     plainStream(bytes({0x41, 0x90, 0x05, 0x00})), 9, std::string(9, 'A')},
    {"factor 4: a full length part takes one more length byte", 4,
     plainStream(bytes({'B', 0x90, 0x0F, 0x02, 0x00})), 21, std::string(21, 'B')},
    {"factor 1: the top bit of the escape's byte is the distance's high bit", 1,
     // 0x81: length 1 + 3, distance 1 * 256 + 0xFF + 1 = 512, all before the start.
     plainStream(bytes({'C', 0x90, 0x81, 0xFF})), 5, bytes({'C', 0, 0, 0, 0})},
    {"a copy reaching before the start reads zeros, then the bytes written", 4,
     // distance 5 from position 2: three places before the start, then 'a' and 'b'.
     plainStream(bytes({'a', 'b', 0x90, 0x02, 0x04})), 7, bytes({'a', 'b', 0, 0, 0, 'a', 'b'})},
    {"the size ends decoding even where the data goes on", 1, plainStream("ABCDEF"), 4, "ABCD"},
    {"a copy may give more bytes than the size asks for", 1,
     plainStream(bytes({0x41, 0x90, 0x05, 0x00, 'Z'})), 3, std::string(9, 'A')},
    {"a follower index beyond its set's count reads the unfilled place, 0", 1,
     threeFollowersOfZero()
         .bits(0, 1)
         .bits(2, 2)  // previous 0: follower 2, 'z'
         .byte(0x00)  // 'z' has no set: a plain 0
         .bits(1, 1)
         .byte('Q')   // previous 0, flag 1: a plain 'Q'
         .byte(0x00)  // 'Q' has no set: a plain 0
         .bits(0, 1)
         .bits(3, 2)  // previous 0: index 3 of a 3-entry set
         .bytes(),
     5, bytes({'z', 0, 'Q', 0, 0})},
    {"the input ending in the follower sets decodes nothing", 1, std::string(100, '\0'), 10, ""},
    {"the input ending in the data keeps what was decoded", 1, plainStream("AB"), 10, "AB"},
    {"a size of 2^31 or more is a negative count and decodes nothing", 1, plainStream("AB"),
     0x80000000u, ""},
};

INSTANTIATE_TEST_SUITE_P(Table, ReduceStreams, testing::ValuesIn(REDUCE_CASES));

TEST(ReduceDecompressor, Factor4CopiesLength10FromDistance4096) {
    // 4,096 plain bytes (none is 0x90), then 0x90 0xF7 0xFF: length part 7, distance high part
    // 15, so length 7 + 3 and distance 15 * 256 + 0xFF + 1.
    std::string data;
    for (int i = 0; i < 4096; ++i) data.push_back(static_cast<char>((i * 31 + i / 256) % 0x90));
    const std::string stream = plainStream(data + bytes({0x90, 0xF7, 0xFF}));
    const Decoded decoded = reduce(4, stream, 4106);
    EXPECT_EQ(decoded.bytes, data + data.substr(0, 10));
}

TEST(ReduceDecompressor, SizeZeroReadsTheSetsAndMakesOneEmptyWrite) {
    const Decoded decoded = reduce(3, plainStream("ABC"), 0);
    EXPECT_EQ(decoded.bytes, "");
    EXPECT_EQ(decoded.blockWrites, std::vector<std::uint32_t>{0});
}

TEST(ReduceDecompressor, OutputLeavesInWholeWindows) {
    // Factor 2: 0x90 0x3F 0xFF 0x00 copies 63 + 255 + 3 = 321 bytes from distance 1. After one
    // 'r', 125 copies are needed for 40,000 bytes and give 1 + 125 * 321 = 40,126: two full
    // 16,384-byte windows and 7,358 bytes at the end.
    std::string data = "r";
    for (int i = 0; i < 130; ++i) data += bytes({0x90, 0x3F, 0xFF, 0x00});
    const Decoded decoded = reduce(2, plainStream(data), 40000);
    EXPECT_EQ(decoded.bytes, std::string(40126, 'r'));
    EXPECT_EQ(decoded.blockWrites, (std::vector<std::uint32_t>{16384, 16384, 7358}));
}

}  // namespace
