// The Huffman table builder: codes decode to their symbols through the root and sub-tables,
// requests for lookup bits are clamped, over-full code lengths are refused with the two
// messages, incomplete codes leave invalid entries.
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "codecs/huft_build.h"
#include "errors/algorithm_exception.h"
#include "tests/support/test_failures.h"

namespace {

using algorithm::zip::HuffmanEntry;
using algorithm::zip::HuffmanTable;
using algorithm::zip::huft_build;

struct Decoded {
    HuffmanEntry entry;
    unsigned consumed;  // bits taken from the code
};

// Looks a code up the way a decoder walks the tables. `code` is written as the bits come
// in, first bit first ("010"); missing bits are taken as zeros.
Decoded decode(const HuffmanTable& table, int rootBits, const std::string& code) {
    auto bitsAt = [&](unsigned from, unsigned count) {
        std::uint32_t index = 0;
        for (unsigned i = 0; i < count; ++i) {
            if (from + i < code.size() && code[from + i] == '1') index |= 1u << i;
        }
        return index;
    };
    unsigned at = 0;
    HuffmanEntry entry = table.at(bitsAt(0, static_cast<unsigned>(rootBits)));
    while (entry.operation > 16 && entry.operation != 99) {
        at += entry.bits;
        entry = table.at(entry.value + bitsAt(at, entry.operation - 16u));
    }
    return Decoded{entry, at + entry.bits};
}

std::vector<std::uint8_t> lengthsOf(std::initializer_list<int> values) {
    return std::vector<std::uint8_t>(values.begin(), values.end());
}

TEST(HuftBuild, TheExampleCodeOfRfc1951DecodesAtEveryRootWidth) {
    // RFC 1951, 3.2.2: lengths (3, 3, 3, 3, 3, 2, 4, 4) for A..H give these codes.
    const std::vector<std::uint8_t> lengths = lengthsOf({3, 3, 3, 3, 3, 2, 4, 4});
    const char* codes[] = {"010", "011", "100", "101", "110", "00", "1110", "1111"};
    struct Case {
        int requested;
        int used;
    } cases[] = {{2, 2}, {3, 3}, {9, 4}, {1, 2}};
    for (const Case& c : cases) {
        HuffmanTable table;
        int bits = c.requested;
        huft_build(lengths.data(), 8, 8, nullptr, nullptr, table, bits);
        EXPECT_EQ(bits, c.used) << "requested " << c.requested;
        for (unsigned symbol = 0; symbol < 8; ++symbol) {
            Decoded d = decode(table, bits, codes[symbol]);
            EXPECT_EQ(d.entry.operation, 16) << codes[symbol];
            EXPECT_EQ(d.entry.value, symbol) << codes[symbol];
            EXPECT_EQ(d.consumed, lengths[symbol]) << codes[symbol];
        }
    }
}

TEST(HuftBuild, CodesUpToSixteenBitsThroughSeveralLevels) {
    // Lengths 1, 2, ..., 15, 16, 16: symbol i is i ones and a zero; the last two are sixteen
    // bits, fifteen ones and then 0 or 1.
    std::vector<std::uint8_t> lengths;
    for (int length = 1; length <= 16; ++length)
        lengths.push_back(static_cast<std::uint8_t>(length));
    lengths.push_back(16);
    for (int requested : {1, 3, 7}) {
        HuffmanTable table;
        int bits = requested;
        huft_build(lengths.data(), 17, 17, nullptr, nullptr, table, bits);
        for (unsigned symbol = 0; symbol < 17; ++symbol) {
            std::string code(symbol < 16 ? symbol : 15, '1');
            code += symbol < 16 ? "0" : "1";
            Decoded d = decode(table, bits, code);
            EXPECT_EQ(d.entry.value, symbol) << code << " root " << requested;
            EXPECT_EQ(d.consumed, lengths[symbol]) << code << " root " << requested;
        }
    }
}

TEST(HuftBuild, SymbolsFromTheBaseTablesAndTheEndOfBlock) {
    // The fixed literal/length code of RFC 1951, 3.2.6, with the length table of 3.2.5.
    std::vector<std::uint8_t> lengths(288, 8);
    std::fill(lengths.begin() + 144, lengths.begin() + 256, 9);
    std::fill(lengths.begin() + 256, lengths.begin() + 280, 7);
    const std::uint16_t base[31] = {3,  4,   5,   6,   7,   8,   9,   10, 11, 13, 15,
                                    17, 19,  23,  27,  31,  35,  43,  51, 59, 67, 83,
                                    99, 115, 131, 163, 195, 227, 258, 0,  0};
    const std::uint8_t extra[31] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2,  2, 2,
                                    3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0, 99, 99};
    HuffmanTable table;
    int bits = 7;
    huft_build(lengths.data(), 288, 257, base, extra, table, bits);
    EXPECT_EQ(bits, 7);
    struct Case {
        const char* code;
        unsigned operation;
        unsigned value;
        unsigned length;
    } cases[] = {
        {"00110000", 16, 0, 8},     // literal 0
        {"10111111", 16, 143, 8},   // literal 143
        {"110010000", 16, 144, 9},  // literal 144
        {"111111111", 16, 255, 9},  // literal 255
        {"0000000", 15, 256, 7},    // end of block
        {"0000001", 0, 3, 7},       // length 3
        {"0001001", 1, 11, 7},      // symbol 265: lengths 11-12
        {"11000101", 0, 258, 8},    // symbol 285: length 258
        {"11000110", 99, 0, 8},     // symbol 286 stands for nothing
    };
    for (const Case& c : cases) {
        Decoded d = decode(table, bits, c.code);
        EXPECT_EQ(d.entry.operation, c.operation) << c.code;
        if (c.operation != 99) {
            EXPECT_EQ(d.entry.value, c.value) << c.code;
            EXPECT_EQ(d.consumed, c.length) << c.code;
        }
    }
}

TEST(HuftBuild, OverFullLengthsAreRefused) {
    struct Case {
        std::vector<std::uint8_t> lengths;
        const char* message;
    } cases[] = {
        {lengthsOf({1, 1, 1}), "algorithm::zip::huft_build(): short input"},
        {lengthsOf({1, 1, 2, 2}), "algorithm::zip::huft_build(): short input"},
        {lengthsOf({1, 1, 1, 2}), "algorithm::zip::huft_build(): bad input, more codes than bits"},
        {lengthsOf({2, 2, 2, 1, 3}),
         "algorithm::zip::huft_build(): bad input, more codes than bits"},
    };
    for (const Case& c : cases) {
        HuffmanTable table;
        int bits = 7;
        EXPECT_EQ(testsupport::failureOf([&] {
                      huft_build(c.lengths.data(), static_cast<unsigned>(c.lengths.size()),
                                 static_cast<unsigned>(c.lengths.size()), nullptr, nullptr, table,
                                 bits);
                  }),
                  (testsupport::Failure{"algorithm::Exception", "algorithm", c.message}));
    }
}

TEST(HuftBuild, IncompleteCodeLeavesTheUnusedCodeInvalid) {
    const std::vector<std::uint8_t> lengths = lengthsOf({1, 2});
    HuffmanTable table;
    int bits = 9;
    huft_build(lengths.data(), 2, 2, nullptr, nullptr, table, bits);
    EXPECT_EQ(bits, 2);
    EXPECT_EQ(decode(table, bits, "0").entry.value, 0u);
    EXPECT_EQ(decode(table, bits, "10").entry.value, 1u);
    EXPECT_EQ(decode(table, bits, "11").entry.operation, 99);

    // A single code of length 1, as compressors write for a lone distance.
    const std::vector<std::uint8_t> single = lengthsOf({0, 1});
    huft_build(single.data(), 2, 2, nullptr, nullptr, table, bits = 6);
    EXPECT_EQ(bits, 1);
    EXPECT_EQ(decode(table, bits, "0").entry.value, 1u);
    EXPECT_EQ(decode(table, bits, "1").entry.operation, 99);
}

TEST(HuftBuild, AllLengthsZeroGiveAnEmptyTable) {
    const std::vector<std::uint8_t> lengths(30, 0);
    HuffmanTable table(5);
    int bits = 6;
    huft_build(lengths.data(), 30, 0, nullptr, nullptr, table, bits);
    EXPECT_TRUE(table.empty());
    EXPECT_EQ(bits, 0);
    algorithm::zip::huftFree(table);
    EXPECT_TRUE(table.empty());
}

}  // namespace
