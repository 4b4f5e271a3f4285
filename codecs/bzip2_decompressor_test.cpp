// bzip2 decoding on both builds: streams made by a common compressor (kept here as hex) and
// blocks written field by field, each valid one with the bytes it stands for, and every way a
// stream can be damaged with the message it ends in. The host build cross-checks large and
// random data against libbz2 (bzip2_libbz2_test.cpp).
#include "codecs/bzip2_decompressor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "errors/algorithm_exception.h"
#include "stream/memory_input.h"
#include "stream/memory_output.h"
#include "tests/support/test_hex.h"

namespace {

using testsupport::fromHex;

// What decoding gives: the bytes, or the message it failed with.
struct Outcome {
    std::string bytes;
    std::string error;
    std::uint64_t returned = 0;
};

Outcome decode(algorithm::Bzip2Decompressor& decompressor, const std::string& data) {
    stream::MemoryInput input(data);
    stream::MemoryOutput output;
    Outcome outcome;
    try {
        outcome.returned = decompressor.process(input, output);
    } catch (const algorithm::Exception& failure) {
        outcome.error = failure.message();
    }
    outcome.bytes = output.bytes();
    return outcome;
}

Outcome decode(const std::string& data) {
    algorithm::Bzip2Decompressor decompressor;
    return decode(decompressor, data);
}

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

// Made by libbz2 (through Python's bz2 module) from the data named in each comment.
// b"" at level 9: no block, only the end mark.
const char* const EMPTY = "425a683917724538509000000000";
// b"a" at level 1.
const char* const ONE =
    "425a683131415926535919939b6b00000001002000200021184682ee48a70a120332736d60";
// b"x" * 300 at level 9: the run-length stage's 4 + 251 and 4 + 41.
const char* const RUNS =
    "425a68393141592653594f64ae170000029080802000400008200020aa6d4198c5478bb9229c284827b2570b"
    "80";
// b"The quick brown fox jumps over the lazy dog. " * 12 + b"zipsfx!" at level 1.
const char* const TEXT =
    "425a6831314159265359b68f048600003c9380600104003ffffff0200090280000000052a93481a64c107a9b"
    "353753e8b62ec5b1712d0b22d0bdb7f42e1c29f6591772c8bb8b52dc5f3fc5e0ba96a58f52fd2c8b32c16859"
    "9762ff2d4b9ef2fc2f05b4b32c160ba91f1ccbd305e45dc914e14242da3c1218";
// b"first " at level 9 and b"second" at level 2.
const char* const FIRST =
    "425a6839314159265359a4639dbb0000009180400001201c00200021800c03272ee2ee48a70a12148c73b760";
const char* const SECOND =
    "425a6832314159265359268a023400000281800e0188002000221868300702985dc914e142409a2808d0";
// b"ab" * 100000 at level 9: one block of 200,000 bytes.
const char* const PAIRS =
    "425a6839314159265359a35931d900c34f8100300020003080291812505812505c5dc914e142428d64c764";

std::string text() {
    std::string bytes;
    for (int i = 0; i < 12; ++i) bytes += "The quick brown fox jumps over the lazy dog. ";
    return bytes + "zipsfx!";
}

std::string pairs() {
    std::string bytes;
    for (int i = 0; i < 100000; ++i) bytes += "ab";
    return bytes;
}

// The stream with its block size digit replaced.
std::string withLevel(std::string stream, char digit) {
    stream.replace(3, 1, 1, digit);
    return stream;
}

std::string withBitFlipped(std::string stream, std::size_t bit) {
    char& byte = stream.at(bit / 8);
    byte = static_cast<char>(byte ^ (0x80 >> bit % 8));
    return stream;
}

// The bit position of the end-of-stream mark (48 bits, not byte-aligned) in a stream of one
// stream, counted from the stream's first bit.
std::size_t endMarkBit(const std::string& stream) {
    const std::uint64_t mark = 0x177245385090;
    auto bitAt = [&](std::size_t bit) { return (stream[bit / 8] >> (7 - bit % 8)) & 1; };
    for (std::size_t start = stream.size() * 8 - 80; start > 32; --start) {
        std::uint64_t value = 0;
        for (std::size_t i = 0; i < 48; ++i) value = value << 1 | bitAt(start + i);
        if (value == mark) return start;
    }
    ADD_FAILURE() << "no end mark";
    return 0;
}

// The first block's fields stand at fixed bit positions: 32 bits of stream header, 48 of
// magic, 32 of CRC, then the randomised bit and the 24-bit origin.
constexpr std::size_t RANDOMISED_BIT = 112;
constexpr std::size_t ORIGIN_LOWEST_BIT = 136;

struct ValidCase {
    const char* description;
    std::string stream;
    std::string expected;
};

TEST(Bzip2Decompressor, ValidStreamsDecodeToTheirBytes) {
    const ValidCase cases[] = {
        {"empty input, level 9", fromHex(EMPTY), ""},
        {"one byte, level 1", fromHex(ONE), "a"},
        {"300 equal bytes: runs of 4 and a count", fromHex(RUNS), std::string(300, 'x')},
        {"text at level 1", fromHex(TEXT), text()},
        {"two streams, levels 9 and 2", fromHex(FIRST) + fromHex(SECOND), "first second"},
        {"an empty stream between two", fromHex(FIRST) + fromHex(EMPTY) + fromHex(SECOND),
         "first second"},
        {"a block of 200,000 bytes at level 9", fromHex(PAIRS), pairs()},
        {"the same block at level 2, exactly its block size", withLevel(fromHex(PAIRS), '2'),
         pairs()},
        // What follows a stream and begins no other is not decoded: the next local header.
        {"a local header after the stream", fromHex(TEXT) + "PK\x03\x04", text()},
        {"a stream header cut short after the stream", fromHex(TEXT) + "BZh", text()},
        {"a level 0 header after the stream", fromHex(TEXT) + withLevel(fromHex(ONE), '0'), text()},
    };
    algorithm::Bzip2Decompressor reused;
    for (const ValidCase& c : cases) {
        SCOPED_TRACE(c.description);
        const Outcome fresh = decode(c.stream);
        EXPECT_EQ(fresh.error, "");
        EXPECT_EQ(fresh.bytes, c.expected);
        EXPECT_EQ(fresh.returned, c.expected.size());
        // One object decodes stream after stream (its block array from an earlier level).
        const Outcome again = decode(reused, c.stream);
        EXPECT_EQ(again.error, "");
        EXPECT_EQ(again.bytes, c.expected);
    }
}

struct ErrorCase {
    const char* description;
    std::string stream;
    const char* message;
};

TEST(Bzip2Decompressor, DamagedStreamsFailWithTheirMessage) {
    const std::string textStream = fromHex(TEXT);
    const ErrorCase cases[] = {
        {"no bytes at all", "", TRUNCATED},
        {"not BZh", withBitFlipped(textStream, 1), BAD_STREAM_HEADER},
        {"level 0", withLevel(textStream, '0'), BAD_STREAM_HEADER},
        {"level past 9", withLevel(textStream, '9' + 1), BAD_STREAM_HEADER},
        {"a block magic wrong", withBitFlipped(textStream, 40), BAD_BLOCK_HEADER},
        {"the end mark wrong", withBitFlipped(textStream, endMarkBit(textStream) + 47),
         BAD_BLOCK_HEADER},
        {"a block CRC wrong", withBitFlipped(textStream, 100), BAD_BLOCK_CRC},
        {"a data bit wrong", withBitFlipped(textStream, 400), nullptr},
        {"the stream CRC wrong", withBitFlipped(textStream, endMarkBit(textStream) + 48 + 31),
         BAD_STREAM_CRC},
        {"the randomised bit set", withBitFlipped(textStream, RANDOMISED_BIT), RANDOMISED},
        {"the origin past the block's one byte", withBitFlipped(fromHex(ONE), ORIGIN_LOWEST_BIT),
         BAD_ORIGIN},
        {"200,000 bytes in a block of level 1", withLevel(fromHex(PAIRS), '1'), BLOCK_TOO_LONG},
        {"a second stream of its header only", textStream + "BZh9", TRUNCATED},
        {"a second stream cut short", textStream + fromHex(ONE).substr(0, 20), TRUNCATED},
    };
    for (const ErrorCase& c : cases) {
        SCOPED_TRACE(c.description);
        const Outcome outcome = decode(c.stream);
        if (c.message == nullptr)
            EXPECT_NE(outcome.error, "");
        else
            EXPECT_EQ(outcome.error, c.message);
    }
}

// Every proper prefix of a stream fails: nothing cut short passes for complete data. Of two
// streams, the prefixes that end with the first one or within the second's four header bytes
// (which then begin no stream) are the first stream; the entry's CRC tells those apart.
TEST(Bzip2Decompressor, EveryPrefixOfAStreamFails) {
    const std::string two = fromHex(FIRST) + fromHex(SECOND);
    const std::string streams[] = {fromHex(EMPTY), fromHex(ONE),   fromHex(RUNS),
                                   fromHex(TEXT),  fromHex(PAIRS), two};
    const std::size_t firstEnd = fromHex(FIRST).size();
    algorithm::Bzip2Decompressor decompressor;
    for (const std::string& stream : streams) {
        for (std::size_t length = 0; length < stream.size(); ++length) {
            SCOPED_TRACE(std::to_string(length) + " of " + std::to_string(stream.size()));
            const Outcome outcome = decode(decompressor, stream.substr(0, length));
            if (&stream == &streams[5] && length >= firstEnd && length < firstEnd + 4) {
                EXPECT_EQ(outcome.error, "");
                EXPECT_EQ(outcome.bytes, "first ");
            } else {
                EXPECT_NE(outcome.error, "");
            }
        }
    }
}

// A writer of bits, most significant first, as bzip2 packs them.
class BitWriter {
public:
    BitWriter& bits(std::uint32_t value, unsigned count) {
        for (unsigned i = count; i-- > 0;) {
            current_ = static_cast<std::uint8_t>(current_ << 1 | (value >> i & 1));
            if (++used_ == 8) {
                bytes_.push_back(static_cast<char>(current_));
                used_ = 0;
                current_ = 0;
            }
        }
        return *this;
    }
    std::string bytes() const {
        std::string out = bytes_;
        if (used_ != 0) out.push_back(static_cast<char>(current_ << (8 - used_)));
        return out;
    }

private:
    std::string bytes_;
    std::uint8_t current_ = 0;
    unsigned used_ = 0;
};

// bzip2's CRC-32: not reflected, register preset to all ones, the result complemented.
std::uint32_t blockCrc(const std::string& bytes) {
    std::uint32_t crc = 0xFFFFFFFF;
    for (unsigned char b : bytes) {
        crc ^= std::uint32_t{b} << 24;
        for (int i = 0; i < 8; ++i) crc = crc & 0x80000000 ? crc << 1 ^ 0x04C11DB7 : crc << 1;
    }
    return ~crc;
}

// One stream of one block, written field by field. The default is the block of "ab": the
// bytes a and b in use, two tables of four 2-bit codes (RUNA 00, RUNB 01, move-to-front
// index 1 as 10, end of block 11), the symbols "b", "a" (index 1 twice: the stored column
// "ba") and the end, origin 0.
struct CraftedBlock {
    std::vector<std::uint8_t> used{'a', 'b'};
    unsigned tableCount = 2;
    unsigned selectorCount = 1;
    std::vector<unsigned> selectors{0};  // move-to-front positions, as written
    std::vector<unsigned> lengths{2, 2, 2, 2};
    int firstLength = -1;  // the 5-bit start of the lengths, if not lengths[0]
    // Symbols coded with the lengths' canonical code; -n stands for n one bits.
    std::vector<int> symbols{2, 2, 3};
    std::uint32_t origin = 0;
    bool randomised = false;
    std::string output = "ab";  // what the CRCs are computed over
    std::uint32_t crcChange = 0;

    std::string stream() const {
        BitWriter w;
        w.bits('B', 8).bits('Z', 8).bits('h', 8).bits('1', 8);
        w.bits(0x314159, 24).bits(0x265359, 24);
        const std::uint32_t crc = blockCrc(output) ^ crcChange;
        w.bits(crc, 32).bits(randomised, 1).bits(origin, 24);
        std::uint32_t ranges = 0;
        std::uint32_t inRange[16] = {};
        for (std::uint8_t b : used) {
            ranges |= 0x8000u >> (b / 16);
            inRange[b / 16] |= 0x8000u >> (b % 16);
        }
        w.bits(ranges, 16);
        for (unsigned r = 0; r < 16; ++r)
            if (ranges & (0x8000u >> r)) w.bits(inRange[r], 16);
        w.bits(tableCount, 3).bits(selectorCount, 15);
        for (unsigned position : selectors) w.bits((1u << (position + 1)) - 2, position + 1);
        for (unsigned t = 0; t < tableCount; ++t) {
            unsigned current = firstLength >= 0 ? static_cast<unsigned>(firstLength) : lengths[0];
            w.bits(current, 5);
            for (unsigned length : lengths) {
                for (; current < length; ++current) w.bits(2, 2);
                for (; current > length; --current) w.bits(3, 2);
                w.bits(0, 1);
            }
        }
        // Canonical codes: by length, then by symbol.
        std::vector<std::uint32_t> codes(lengths.size());
        std::uint32_t code = 0;
        for (unsigned length = 1; length <= 20; ++length, code <<= 1)
            for (std::size_t s = 0; s < lengths.size(); ++s)
                if (lengths[s] == length) codes[s] = code++;
        for (int symbol : symbols) {
            if (symbol < 0)
                w.bits((1u << -symbol) - 1, static_cast<unsigned>(-symbol));
            else
                w.bits(codes[symbol], lengths[symbol]);
        }
        w.bits(0x177245, 24).bits(0x385090, 24).bits(blockCrc(output), 32);
        return w.bytes();
    }
};

TEST(Bzip2Decompressor, CraftedBlocksDecode) {
    EXPECT_EQ(decode(CraftedBlock().stream()).bytes, "ab");
    EXPECT_EQ(decode(CraftedBlock().stream()).error, "");

    // 19 byte values a to s, and codes of every length from 1 to 20: symbol i (0 to 19) has
    // length i + 1, the end of block 20. "s" is index 18 (symbol 19, 20 bits), then "k" index
    // 11 (symbol 12, 13 bits): the stored column "sk" of the rotations of "sk", origin 1.
    // Codes longer than the lookup's bits are decoded too.
    CraftedBlock longCodes;
    longCodes.used.clear();
    for (char b = 'a'; b <= 's'; ++b) longCodes.used.push_back(static_cast<std::uint8_t>(b));
    longCodes.lengths.clear();
    for (unsigned s = 0; s < 20; ++s) longCodes.lengths.push_back(s + 1);
    longCodes.lengths.push_back(20);
    longCodes.symbols = {19, 12, 20};
    longCodes.origin = 1;
    longCodes.output = "sk";
    const Outcome outcome = decode(longCodes.stream());
    EXPECT_EQ(outcome.error, "");
    EXPECT_EQ(outcome.bytes, "sk");

    // "b" and "a" (index 1 twice), then RUNA and RUNB: 1 + 2 * 2 = 5 repeats of the front
    // byte "a". The stored column "baaaaaa" is that of the rotations of "baaaaaa", which is
    // their last row (6). The run-length stage turns b, four a's, the count byte 'a' (97)
    // and one more a into "b" and 102 a's.
    CraftedBlock runs;
    runs.symbols = {2, 2, 0, 1, 3};
    runs.origin = 6;
    runs.output = "b" + std::string(102, 'a');
    const Outcome run = decode(runs.stream());
    EXPECT_EQ(run.error, "");
    EXPECT_EQ(run.bytes, runs.output);
}

TEST(Bzip2Decompressor, CraftedBlocksWithBadFieldsFail) {
    struct Case {
        const char* description;
        CraftedBlock block;
        const char* message;
    };
    std::vector<Case> cases;
    auto add = [&](const char* description, const char* message, auto change) {
        CraftedBlock block;
        change(block);
        cases.push_back({description, block, message});
    };
    add("no byte value in use", BAD_TABLES, [](CraftedBlock& b) { b.used.clear(); });
    add("one table", BAD_TABLES, [](CraftedBlock& b) { b.tableCount = 1; });
    add("seven tables", BAD_TABLES, [](CraftedBlock& b) { b.tableCount = 7; });
    add("no selector", BAD_TABLES, [](CraftedBlock& b) {
        b.selectorCount = 0;
        b.selectors.clear();
    });
    add("a selector past the tables", BAD_TABLES, [](CraftedBlock& b) { b.selectors = {2}; });
    add("a code length of 0", BAD_TABLES, [](CraftedBlock& b) { b.firstLength = 0; });
    add("a code length of 21", BAD_TABLES, [](CraftedBlock& b) { b.lengths = {21, 2, 2, 2}; });
    add("over-subscribed lengths", BAD_TABLES, [](CraftedBlock& b) { b.lengths = {1, 1, 2, 2}; });
    add("a code the incomplete table lacks", BAD_CODE, [](CraftedBlock& b) {
        b.lengths = {2, 2, 2, 3};
        b.symbols = {2, -3};
    });
    add("more symbols than the selectors cover", BAD_CODE, [](CraftedBlock& b) {
        b.symbols = std::vector<int>(55, 2);
        b.symbols.push_back(3);
    });
    add("a run longer than the block", BLOCK_TOO_LONG,
        [](CraftedBlock& b) { b.symbols = std::vector<int>(17, 1); });
    add("a run past the block after a byte", BLOCK_TOO_LONG, [](CraftedBlock& b) {
        // "b", then 100,000 repeats of it in bijective base 2: one byte more than level 1's
        // block holds.
        b.symbols = {2};
        for (std::uint32_t n = 100000; n != 0; n = (n - 1) / 2) {
            b.symbols.push_back(n % 2 == 1 ? 0 : 1);
            if (n % 2 == 0) --n;
        }
        b.symbols.push_back(3);
    });
    add("the origin at the block's length", BAD_ORIGIN, [](CraftedBlock& b) { b.origin = 2; });
    add("an empty block", BAD_ORIGIN, [](CraftedBlock& b) {
        b.symbols = {3};
        b.output = "";
    });
    add("randomised", RANDOMISED, [](CraftedBlock& b) { b.randomised = true; });
    add("the block CRC", BAD_BLOCK_CRC, [](CraftedBlock& b) { b.crcChange = 1; });
    for (const Case& c : cases) {
        SCOPED_TRACE(c.description);
        EXPECT_EQ(decode(c.block.stream()).error, c.message);
    }
}

}  // namespace
