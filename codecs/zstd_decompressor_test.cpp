// The Zstandard decompressor on hand-made frames: block types, the repeat offsets, skippable
// and several frames, and each refusal (reserved bits, dictionaries, windows beyond the limit,
// content sizes that lie, offsets before the start or beyond the window, checksums).
#include "codecs/zstd_decompressor.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/test_zstd_frames.h"
#include "errors/algorithm_exception.h"
#include "stream/memory_input.h"
#include "tests/support/test_streams.h"

namespace {

using namespace zstdtest;

struct Outcome {
    bool ok;
    std::string bytes;  // what was written, or the failure's message
};

Outcome decode(const std::string& data) {
    stream::MemoryInput input(data);
    stream::fakes::RecordingOutput output;
    algorithm::ZstdDecompressor decompressor;
    try {
        const std::uint64_t written = decompressor.process(input, output);
        EXPECT_EQ(written, output.bytes.size());
        return {true, output.bytes};
    } catch (const algorithm::Exception& failure) {
        return {false, failure.message()};
    }
}

struct FrameCase {
    const char* description;
    std::string frame;
    bool ok;
    std::string expected;  // the output, or a piece of the failure's message
};

const std::string ABC = "abcdefghijkl";
// Single segment, content size in one byte.
std::string sized(std::uint8_t size) {
    return frameHeader(0x20, std::string(1, char(size)));
}

// A compressed block of only literals (no sequences) whose section is `literals`.
std::string literalsBlock(const std::string& literals, bool last) {
    return blockHeader(2, static_cast<std::uint32_t>(literals.size() + 1), last) + literals +
           std::string(1, '\0');
}

// A compressed literals section header: type 2 (with tree) or 3 (the previous tree), one
// stream or four, sizes of 10 bits.
std::string huffmanHeader(unsigned type, bool four, unsigned regenerated, unsigned compressed) {
    return le(type | (four ? 4u : 0u) | regenerated << 4 | compressed << 14, 3);
}

// A tree of weights given directly: symbols 0 to 97 with weight 1 for 'a' (97) only, so that
// the implied last symbol 'b' (98) takes weight 1 too: 'a' is the code 0, 'b' the code 1.
std::string directTree() {
    std::string tree(1, static_cast<char>(127 + 98));
    tree += std::string(49, '\0');
    tree.back() = 0x01;  // weight 97 is the low nibble of the 49th byte
    return tree;
}

// A backward stream of one bit per symbol: 'a' 0, 'b' 1, first symbol read first.
std::string abStream(const std::string& symbols) {
    std::uint32_t value = 0;
    for (char c : symbols) value = value << 1 | (c == 'b' ? 1u : 0u);
    return backwardBits({{value, static_cast<unsigned>(symbols.size())}});
}

// A compressed block whose three sequence tables repeat the previous block's.
std::string repeatBlock(const std::string& literals, unsigned count,
                        const std::vector<std::pair<std::uint32_t, unsigned>>& fields, bool last) {
    std::string content = rawLiterals(literals);
    content.push_back(static_cast<char>(count));
    content.push_back(static_cast<char>(0xFC));
    content += backwardBits(fields);
    return blockHeader(2, static_cast<std::uint32_t>(content.size()), last) + content;
}

const FrameCase CASES[] = {
    {"raw and RLE blocks", windowed(0) + rawBlock("ab", false) + rleBlock('z', 5, true), true,
     "abzzzzz"},
    {"empty content", sized(0) + rawBlock("", true), true, ""},
    {"content size in two bytes (plus 256)",
     frameHeader(0x60, le(300 - 256, 2)) + rleBlock('q', 300, true), true, std::string(300, 'q')},
    // Offset code 2 with extra bits 3: value 7, offset 4; match length code 2: 5 bytes.
    {"a match from the block's literals",
     windowed(0) + sequenceBlock("abcd", 1, 4, 2, 2, {{3, 2}}, true), true, "abcdabcda"},
    // Offset value 4 + 1 = 5, offset 2; match length code 7: 10 bytes.
    {"a match overlapping what it makes",
     windowed(0) + sequenceBlock("xy", 1, 2, 2, 7, {{1, 2}}, true), true, "xyxyxyxyxyxy"},
    // Literal length 16 each; offset values 3 then 2: the third repeat offset (8), then the
    // second of the list that made (8, 1, 4), which is 1.
    {"repeat offsets after literals",
     windowed(0) + sequenceBlock("0123456789ABCDEFabcdefghijklmnop", 2, 16, 1, 0,
                                 {{1, 1}, {0, 0}, {0, 1}, {0, 1}, {0, 0}, {0, 1}}, true),
     true, "0123456789ABCDEF89Aabcdefghijklmnopppp"},
    // No literals: offset value 2 is the third repeat offset (8), 3 the first minus one.
    {"repeat offsets without literals",
     windowed(0) + rawBlock(ABC, false) +
         sequenceBlock("", 2, 0, 1, 0, {{0, 1}, {0, 0}, {0, 0}, {1, 1}, {0, 0}, {0, 0}}, true),
     true, ABC + "efgijk"},
    // Offset value 1 without literals is the second repeat offset: 4, then (swapped) 1.
    {"second repeat offset swaps",
     windowed(0) + rawBlock(ABC, false) + sequenceBlock("", 2, 0, 0, 0, {}, true), true,
     ABC + "ijkkkk"},
    {"RLE literals", windowed(0) + literalsBlock("\x29z", true), true, "zzzzz"},
    {"Huffman literals, direct weights, one stream",
     windowed(0) +
         literalsBlock(huffmanHeader(2, false, 4, 51) + directTree() + abStream("abba"), true),
     true, "abba"},
    // Four streams of two symbols each (jump table: three sizes of one byte), then a block
    // whose literals use the same tree.
    {"Huffman literals, four streams, then the previous tree",
     windowed(0) +
         literalsBlock(huffmanHeader(2, true, 8, 60) + directTree() + le(1, 2) + le(1, 2) +
                           le(1, 2) + abStream("ab") + abStream("ba") + abStream("aa") +
                           abStream("bb"),
                       false) +
         literalsBlock(huffmanHeader(3, false, 3, 1) + abStream("bab"), true),
     true, "abbaaabbbab"},
    {"Huffman stream with a bit left over",
     windowed(0) +
         literalsBlock(huffmanHeader(2, false, 3, 51) + directTree() + abStream("abba"), true),
     false, "error in Zstandard"},
    // The second block repeats the first's single-symbol tables: literal length 4, offset
    // value 7 (offset 4), match length 5.
    {"sequence tables repeated from the previous block",
     windowed(0) + sequenceBlock("abcd", 1, 4, 2, 2, {{3, 2}}, false) +
         repeatBlock("wxyz", 1, {{3, 2}}, true),
     true, "abcdabcdawxyzwxyzw"},
    {"skippable frames around a frame",
     skippable(0, "junk") + sized(2) + rawBlock("hi", true) + skippable(15, ""), true, "hi"},
    {"several frames", sized(2) + rawBlock("hi", true) + windowed(0) + rleBlock('!', 3, true), true,
     "hi!!!"},
    {"only a skippable frame", skippable(3, "ignored"), true, ""},
    {"window of 32 MiB is taken", windowed(15 << 3) + rawBlock("w", true), true, "w"},
    {"a large window with a small content size is taken",
     frameHeader(0x40, std::string(1, char(31 << 3)) + le(300 - 256, 2)) + rleBlock('q', 300, true),
     true, std::string(300, 'q')},

    {"no data", "", false, "truncated"},
    {"bad magic", le(0xFD2FB529u, 4) + "\x20\x00\x01\x00\x00", false, "not a Zstandard frame"},
    {"reserved descriptor bit", frameHeader(0x28, std::string(1, '\0')) + rawBlock("", true), false,
     "reserved"},
    {"reserved block type", windowed(0) + blockHeader(3, 0, true), false, "reserved"},
    {"reserved sequence mode bits",
     windowed(0) + blockHeader(2, 3, true) + std::string("\x00\x01\x55", 3), false, "reserved"},
    {"a dictionary", frameHeader(0x21, "\x07\x00") + rawBlock("", true), false, "dictionary"},
    {"a dictionary identifier of zero is none",
     frameHeader(0x21, std::string("\x00\x01", 2)) + rawBlock("a", true), true, "a"},
    {"window of 64 MiB", windowed(16 << 3) + rawBlock("w", true), false, "larger than 32 MiB"},
    {"window of 3.75 TiB", windowed(0xFF) + rawBlock("w", true), false, "larger than 32 MiB"},
    {"single segment of 1 GiB", frameHeader(0xA0, le(1u << 30, 4)) + rawBlock("w", true), false,
     "larger than 32 MiB"},
    {"single segment of 2^63 bytes",
     frameHeader(0xE0, le(std::uint64_t{1} << 63, 8)) + rawBlock("w", true), false,
     "larger than 32 MiB"},
    {"content size smaller than the content", sized(2) + rawBlock("abc", true), false,
     "content size"},
    {"content size larger than the content", sized(4) + rawBlock("abc", true), false,
     "content size"},
    {"content size smaller than a match makes",
     frameHeader(0x40, std::string(1, '\0') + le(0, 2)) + rawBlock(std::string(250, 'a'), false) +
         sequenceBlock("abcd", 1, 4, 2, 2, {{3, 2}}, true),
     false, "content size"},
    {"block larger than the window", windowed(0) + rleBlock('a', 1025, true), false,
     "error in Zstandard"},
    // Offset value 8 + 5 = 13, offset 10, with four bytes made.
    {"offset before the frame's start",
     windowed(0) + sequenceBlock("abcd", 1, 4, 3, 0, {{5, 3}}, true), false, "beyond the window"},
    // Offset value 1024 + 479 = 1503, offset 1500, 2,048 bytes made in a 1 KiB window.
    {"offset beyond the window",
     windowed(0) + rawBlock(std::string(1024, 'a'), false) +
         rawBlock(std::string(1024, 'b'), false) +
         sequenceBlock("", 1, 0, 10, 0, {{479, 10}}, true),
     false, "beyond the window"},
    {"an offset of zero",
     windowed(0) + rawBlock(ABC, false) + sequenceBlock("", 1, 0, 1, 0, {{1, 1}}, true), false,
     "error in Zstandard"},
    {"a bit stream with bits left over",
     windowed(0) + sequenceBlock("abcd", 1, 4, 2, 2, {{3, 2}, {0, 1}}, true), false,
     "error in Zstandard"},
    {"more literals than the block has",
     windowed(0) + sequenceBlock("ab", 1, 4, 2, 2, {{3, 2}}, true), false, "error in Zstandard"},
    {"a repeated table before any",
     windowed(0) + blockHeader(2, 4, true) + std::string("\x00\x01\xFC\x01", 4), false,
     "error in Zstandard"},
    {"treeless literals before any tree",
     windowed(0) + blockHeader(2, 5, true) + std::string("\x0B\x00\x00\x00\x00", 5), false,
     "error in Zstandard"},
    {"a truncated skippable frame", skippable(0, "junk").substr(0, 10), false, "truncated"},
    {"bytes after the last frame", sized(2) + rawBlock("hi", true) + "\x28\xB5", false,
     "truncated"},
};

class ZstdFrames : public testing::TestWithParam<FrameCase> {};

TEST_P(ZstdFrames, DecodeOrFailAsExpected) {
    const FrameCase& c = GetParam();
    const Outcome outcome = decode(c.frame);
    ASSERT_EQ(outcome.ok, c.ok) << outcome.bytes;
    if (c.ok) {
        EXPECT_EQ(outcome.bytes, c.expected);
    } else {
        EXPECT_NE(outcome.bytes.find(c.expected), std::string::npos) << outcome.bytes;
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, ZstdFrames, testing::ValuesIn(CASES));

// Given a size, the decompressor takes every frame of that many bytes and not the bytes after;
// a size that ends between frames ends the data there, one that cuts a frame is refused.
TEST(ZstdSized, TakesTheFramesOfItsSizeOnly) {
    const std::string first = sized(2) + rawBlock("hi", true) + skippable(1, "x");
    const std::string frames = first + windowed(0) + rleBlock('!', 3, true);
    const std::string data = frames + "PK\x03\x04";
    for (std::size_t size = 0; size <= frames.size(); ++size) {
        SCOPED_TRACE(size);
        stream::MemoryInput input(data);
        stream::fakes::RecordingOutput output;
        algorithm::ZstdDecompressor decompressor;
        const char* expected = size == frames.size()                              ? "hi!!!"
                               : size == first.size() || size == first.size() - 9 ? "hi"
                                                                                  : nullptr;
        if (expected != nullptr) {
            EXPECT_EQ(decompressor.process(input, output, size), std::strlen(expected));
            EXPECT_EQ(output.bytes, expected);
            EXPECT_EQ(input.tell(), size);
        } else {
            EXPECT_THROW(decompressor.process(input, output, size), algorithm::Exception);
        }
    }
}

// XXH64 of no bytes is 0xEF46DB3751D8E999: a frame of empty content with its low 32 bits is
// taken, with any other value refused; a frame cut anywhere, checksum included, is refused.
TEST(ZstdChecksum, CheckedAndEveryPrefixRefused) {
    const std::string body = frameHeader(0x24, std::string(1, '\0')) + rawBlock("", true);
    const std::string frame = body + le(0x51D8E999u, 4);
    const Outcome good = decode(frame);
    ASSERT_TRUE(good.ok) << good.bytes;
    EXPECT_EQ(good.bytes, "");
    const Outcome bad = decode(body + le(0x51D8E998u, 4));
    ASSERT_FALSE(bad.ok);
    EXPECT_NE(bad.bytes.find("checksum"), std::string::npos) << bad.bytes;
    for (std::size_t n = 0; n < frame.size(); ++n) {
        SCOPED_TRACE(n);
        EXPECT_FALSE(decode(frame.substr(0, n)).ok);
    }
}

}  // namespace
