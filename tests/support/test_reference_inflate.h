/*
 * Decodes a whole compressed string in memory and returns either all of its output or the error
 * message that stopped it. Bytes pass from the string through the bit input to a loop over blocks,
 * where each block builds its code tables, or copies stored bytes, and sends every output byte
 * through one function into the window. Full windows move on to a string, and that string's size
 * plus the window position is the total output so far, which the distance check relies on. This
 * state is not reset between runs, so each stream needs a fresh decoder object.
 */
#pragma once
// Test and fuzz only: a plain Inflate written straight from the block format, to hold the
// real decoder against.
//
// One byte-at-a-time bit input that pads with zero bytes and answers -1 when it has to, a
// circular 32 KiB window, the tables from huft_build: no fast path, no look-ahead. A match
// that reaches before the first byte of output is an error. Its input ends the stream after the
// fifth zero byte it had to append (the bound the decoder under test keeps to). The decoder under
// test must end every stream exactly as this one does.

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "codecs/huft_build.h"
#include "codecs/peeking_bit_input.h"
#include "errors/algorithm_exception.h"
#include "errors/generic_exception.h"
#include "stream/input.h"

namespace algorithm::testing {

// What the plain decoder wrote (whole windows, and on success the rest) and the message it
// ended with (empty on success).
struct ReferenceResult {
    std::string output;
    std::string error;
};

class CountingEnd final : public stream::Input {
public:
    explicit CountingEnd(const std::string& bytes) : bytes_(bytes) {}
    int read() override {
        // The cast keeps a byte of 0xFF at 255; as a negative char it could be taken for the end
        // of the stream.
        if (at_ < bytes_.size()) return static_cast<std::uint8_t>(bytes_[at_++]);
        // The first four reads past the end return END_OF_STREAM and the fifth throws, so a
        // truncated stream cannot keep the decoder running on padding.
        if (++missing_ > 4)
            throw algorithm::Exception("error in compressed data in Decompressor",
                                       algorithm::Exception::KIND);
        return stream::END_OF_STREAM;
    }
    std::uint64_t tell() override { return at_; }

private:
    // Held by reference, so the string must outlive this object.
    const std::string& bytes_;
    std::size_t at_ = 0;
    int missing_ = 0;
};

class ReferenceInflate {
public:
    ReferenceResult run(const std::string& compressed) {
        CountingEnd input(compressed);
        algorithm::PeekingBitInput bits(input);
        ReferenceResult result;
        try {
            for (bool last = false; !last;) last = block(bits);
            result.output.append(reinterpret_cast<const char*>(window_.data()), position_);
        } catch (const generic::exception& e) {
            result.error = e.message();
        }
        // The partial window is appended after the last block, so a failed stream reports whole
        // windows alone: an error after 40,000 bytes leaves 32,768 in the output.
        result.output = written_ + (result.error.empty() ? result.output : std::string());
        return result;
    }

private:
    static void fail(const char* message) {
        throw algorithm::Exception(message, algorithm::Exception::KIND);
    }

    void put(std::uint8_t byte) {
        window_[position_++] = byte;
        // Flushing as soon as the window fills keeps position_ within 0 to 32767 between calls.
        // The old bytes stay in the window, where later matches still find them.
        if (position_ == 32768) {
            written_.append(reinterpret_cast<const char*>(window_.data()), 32768);
            position_ = 0;
        }
    }

    algorithm::zip::HuffmanEntry decode(algorithm::PeekingBitInput& bits,
                                        const algorithm::zip::HuffmanTable& table, int lookup) {
        // An empty table has no entry to index, so this must come before the lookup.
        if (table.empty()) fail("bad code in Decompressor");
        algorithm::zip::HuffmanEntry e = table[bits.peek(static_cast<unsigned>(lookup))];
        // An operation above 16 links to a further table: value is where it starts and operation -
        // 16 is how many bits index it, so 19 means 3 more bits. 99 marks a code that stands for
        // nothing.
        while (e.operation > 16) {
            if (e.operation == 99) fail("bad code in Decompressor");
            bits.drop(e.bits);
            e = table[e.value + bits.peek(e.operation - 16u)];
        }
        bits.drop(e.bits);
        return e;
    }

    bool block(algorithm::PeekingBitInput& bits) {
        const int final = bits.getBits(1);
        const int type = bits.getBits(2);
        if (type == 0) {
            // Skips to the next byte boundary while keeping whole bytes already buffered: with 13
            // bits held, 5 are dropped and 8 remain.
            bits.drop(bits.count() % 8);
            const int length = bits.getBits(16);
            const int complement = bits.getBits(16);
            // The mask removes the high bits that ~ sets in an int: length 5 needs complement
            // 0xFFFA.
            if (length != (~complement & 0xFFFF)) fail("error in compressed data in Decompressor");
            for (int i = 0; i < length; ++i) put(static_cast<std::uint8_t>(bits.getBits(8)));
        } else if (type == 1) {
            std::vector<std::uint8_t> lengths(288, 8);
            std::fill(lengths.begin() + 144, lengths.begin() + 256, 9);
            std::fill(lengths.begin() + 256, lengths.begin() + 280, 7);
            algorithm::zip::HuffmanTable literals, distances;
            int literalBits = 7, distanceBits = 5;
            algorithm::zip::huft_build(lengths.data(), 288, 257, LENGTH_BASE, LENGTH_EXTRA,
                                       literals, literalBits);
            std::vector<std::uint8_t> five(30, 5);
            algorithm::zip::huft_build(five.data(), 30, 0, DISTANCE_BASE, DISTANCE_EXTRA, distances,
                                       distanceBits);
            codes(bits, literals, literalBits, distances, distanceBits);
        } else if (type == 2) {
            // The largest counts are 288 and 32, which leaves 31 symbols from 257 up and 32
            // distances, just the sizes of the base and extra arrays.
            const int hlit = bits.getBits(5) + 257;
            const int hdist = bits.getBits(5) + 1;
            const int hclen = bits.getBits(4) + 4;
            static const int order[19] = {16, 17, 18, 0, 8,  7, 9,  6, 10, 5,
                                          11, 4,  12, 3, 13, 2, 14, 1, 15};
            // Lengths the block leaves out stay 0, meaning the symbol has no code.
            std::uint8_t codeLengths[19] = {};
            for (int i = 0; i < hclen; ++i)
                codeLengths[order[i]] = static_cast<std::uint8_t>(bits.getBits(3));
            algorithm::zip::HuffmanTable table;
            int lookup = 7;
            algorithm::zip::huft_build(codeLengths, 19, 19, nullptr, nullptr, table, lookup);
            // Both alphabets share one array because a repeat may run from the literal lengths
            // into the distance lengths.
            std::vector<std::uint8_t> lengths(hlit + hdist, 0);
            int i = 0, previous = 0;
            while (i < hlit + hdist) {
                const unsigned symbol = decode(bits, table, lookup).value;
                if (symbol < 16) {
                    lengths[i++] = static_cast<std::uint8_t>(previous = static_cast<int>(symbol));
                } else {
                    const int repeat = symbol == 16   ? 3 + bits.getBits(2)
                                       : symbol == 17 ? 3 + bits.getBits(3)
                                                      : 11 + bits.getBits(7);
                    // Checked before writing, so the array is never overrun: with 258 lengths and
                    // i at 255, a repeat of 3 fits and 4 fails.
                    if (i + repeat > hlit + hdist) {
                        fail(symbol == 16   ? "bad data (1) in Decompressor"
                             : symbol == 17 ? "bad data (2) in Decompressor"
                                            : "bad data (3) in Decompressor");
                    }
                    // Symbols 17 and 18 write zeros, and a 16 straight after them repeats zero
                    // too.
                    if (symbol != 16) previous = 0;
                    for (int r = 0; r < repeat; ++r)
                        lengths[i++] = static_cast<std::uint8_t>(previous);
                }
            }
            algorithm::zip::HuffmanTable literals, distances;
            int literalBits = 9, distanceBits = 6;
            algorithm::zip::huft_build(lengths.data(), static_cast<unsigned>(hlit), 257,
                                       LENGTH_BASE, LENGTH_EXTRA, literals, literalBits);
            algorithm::zip::huft_build(lengths.data() + hlit, static_cast<unsigned>(hdist), 0,
                                       DISTANCE_BASE, DISTANCE_EXTRA, distances, distanceBits);
            codes(bits, literals, literalBits, distances, distanceBits);
        } else {
            fail("bad block type in Decompressor");
        }
        return final != 0;
    }

    void codes(algorithm::PeekingBitInput& bits, const algorithm::zip::HuffmanTable& literals,
               int literalBits, const algorithm::zip::HuffmanTable& distances, int distanceBits) {
        for (;;) {
            algorithm::zip::HuffmanEntry e = decode(bits, literals, literalBits);
            // Operation 16 is a literal and 15 ends the block; lower values count the extra bits
            // to add to the base. Base 19 with 2 extra bits gives lengths 19 to 22.
            if (e.operation == 16) {
                put(static_cast<std::uint8_t>(e.value));
                continue;
            }
            if (e.operation == 15) return;
            const unsigned length = e.value + static_cast<unsigned>(bits.peek(e.operation));
            bits.drop(e.operation);
            e = decode(bits, distances, distanceBits);
            const unsigned distance = e.value + static_cast<unsigned>(bits.peek(e.operation));
            bits.drop(e.operation);
            // After 10 bytes of output, distance 10 is accepted and 11 fails. The largest
            // distance, 24577 + 8191 = 32768, just spans the window, so no upper limit is tested.
            if (distance > written_.size() + position_)
                fail("invalid distance too far back in Decompressor");
            // Copying one byte at a time lets a match read what it has just written: distance 1
            // repeats the last byte. The mask wraps the unsigned difference, so position 2 with
            // distance 5 reads index 32765.
            for (unsigned k = 0; k < length; ++k) put(window_[(position_ - distance) & 32767]);
        }
    }

    // RFC 1951, 3.2.5, with the two spare symbols of each alphabet standing for nothing.
    static constexpr std::uint16_t LENGTH_BASE[31] = {
        3,  4,  5,  6,  7,  8,  9,  10,  11,  13,  15,  17,  19,  23, 27, 31,
        35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258, 0,  0};
    // The 99 entries match the operation that decode rejects, so a spare symbol ends in an error,
    // not a length.
    static constexpr std::uint8_t LENGTH_EXTRA[31] = {0, 0, 0, 0, 0, 0, 0, 0,  1, 1, 1,
                                                      1, 2, 2, 2, 2, 3, 3, 3,  3, 4, 4,
                                                      4, 4, 5, 5, 5, 5, 0, 99, 99};
    static constexpr std::uint16_t DISTANCE_BASE[32] = {
        1,   2,   3,   4,   5,    7,    9,    13,   17,   25,   33,   49,    65,    97,    129, 193,
        257, 385, 513, 769, 1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577, 0,   0};
    static constexpr std::uint8_t DISTANCE_EXTRA[32] = {0,  0,  0,  0,  1,  1,  2,  2,  3,  3, 4,
                                                        4,  5,  5,  6,  6,  7,  7,  8,  8,  9, 9,
                                                        10, 10, 11, 11, 12, 12, 13, 13, 99, 99};

    std::array<std::uint8_t, 32768> window_{};
    std::uint32_t position_ = 0;
    std::string written_;
};

}  // namespace algorithm::testing
