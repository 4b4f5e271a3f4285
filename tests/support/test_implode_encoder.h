#pragma once
// Test-only Implode writer: hand-built streams for the decoder's tests and a small greedy
// compressor for round trips through the two variants no public archive uses (4 KiB with
// the literal tree, 8 KiB without). It shares nothing with the decoder.
//
// Its trees are uniform: every literal code has 8 bits and every length and distance code 6,
// so the code of symbol k is simply k, and the stream carries it complemented, top bit first.

#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/test_bit_writer.h"

namespace legacytest {

class ImplodeWriter {
public:
    ImplodeWriter(bool literalTree, bool largeWindow)
        : literalTree_(literalTree), largeWindow_(largeWindow) {
        if (literalTree_)
            out_.byte(15).raw(std::string(16, '\xF7'));  // 16 runs of 16 symbols, 8 bits
        out_.byte(3).raw(std::string(4, '\xF5'));        // lengths: 4 runs of 16, 6 bits
        out_.byte(3).raw(std::string(4, '\xF5'));        // distances: the same
    }

    ImplodeWriter& literal(std::uint8_t byte) {
        out_.bits(1, 1);
        if (literalTree_)
            out_.code(~byte & 0xFFu, 8);
        else
            out_.bits(byte, 8);
        return *this;
    }
    // The fields of a match as they are sent: plain low distance bits, distance code, length
    // code, and for length code 63 one more byte of length.
    ImplodeWriter& matchFields(unsigned lowBits, unsigned distanceCode, unsigned lengthCode,
                               unsigned extraLength = 0) {
        out_.bits(0, 1);
        out_.bits(lowBits, largeWindow_ ? 7 : 6);
        out_.code(~distanceCode & 63u, 6);
        out_.code(~lengthCode & 63u, 6);
        if (lengthCode == 63) out_.bits(extraLength, 8);
        return *this;
    }
    ImplodeWriter& match(unsigned distance, unsigned length) {
        const unsigned lowWidth = largeWindow_ ? 7 : 6;
        const unsigned back = distance - 1;
        const unsigned lengthCode = length - minimumMatch();
        return lengthCode < 63
                   ? matchFields(back & ((1u << lowWidth) - 1), back >> lowWidth, lengthCode)
                   : matchFields(back & ((1u << lowWidth) - 1), back >> lowWidth, 63,
                                 lengthCode - 63);
    }

    unsigned minimumMatch() const { return literalTree_ ? 3 : 2; }
    unsigned maximumMatch() const { return minimumMatch() + 63 + 255; }
    unsigned maximumDistance() const { return largeWindow_ ? 8192 : 4096; }
    std::string bytes() const { return out_.bytes(); }

private:
    bool literalTree_;
    bool largeWindow_;
    testsupport::BitWriter out_;
};

// Greedy compression: at each place the longest match among the last few places that start
// with the same two bytes, else a literal.
inline std::string implode(const std::string& data, bool literalTree, bool largeWindow) {
    ImplodeWriter writer(literalTree, largeWindow);
    std::vector<std::vector<std::size_t>> places(65536);
    auto key = [&](std::size_t at) {
        return static_cast<std::uint8_t>(data[at]) << 8 | static_cast<std::uint8_t>(data[at + 1]);
    };
    std::size_t at = 0;
    while (at < data.size()) {
        std::size_t bestLength = 0;
        std::size_t bestDistance = 0;
        if (at + 1 < data.size()) {
            const auto& candidates = places[key(at)];
            for (std::size_t i = candidates.size(), tried = 0; i > 0 && tried < 32; --i, ++tried) {
                const std::size_t from = candidates[i - 1];
                if (at - from > writer.maximumDistance()) break;
                std::size_t length = 0;
                while (at + length < data.size() && length < writer.maximumMatch() &&
                       data[from + length] == data[at + length])
                    ++length;
                if (length > bestLength) {
                    bestLength = length;
                    bestDistance = at - from;
                }
            }
        }
        const std::size_t step = bestLength >= writer.minimumMatch() ? bestLength : 1;
        if (step > 1)
            writer.match(static_cast<unsigned>(bestDistance), static_cast<unsigned>(bestLength));
        else
            writer.literal(static_cast<std::uint8_t>(data[at]));
        for (std::size_t i = 0; i < step; ++i, ++at) {
            if (at + 1 < data.size()) places[key(at)].push_back(at);
        }
    }
    return writer.bytes();
}

}  // namespace legacytest
