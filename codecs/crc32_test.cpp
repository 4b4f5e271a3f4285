// CRC-32: the table built from the polynomial, the standard check value, the sliced block
// update against zlib's crc32, and the checksum output filter.
#include <zlib.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "codecs/checksum_output.h"
#include "codecs/crc.h"
#include "codecs/crc32.h"
#include "stream/memory_output.h"

namespace {

using algorithm::Crc;
using algorithm::Crc32;

const std::uint8_t* bytesOf(const std::string& s) {
    return reinterpret_cast<const std::uint8_t*>(s.data());
}

std::uint32_t zlibCrc(const std::string& s) {
    return static_cast<std::uint32_t>(
        crc32(0, reinterpret_cast<const Bytef*>(s.data()), static_cast<uInt>(s.size())));
}

std::string randomBytes(std::size_t n, unsigned seed) {
    std::mt19937 gen(seed);
    std::string s(n, '\0');
    for (char& c : s) c = static_cast<char>(gen());
    return s;
}

TEST(CrcTable, BuiltFromThePolynomialMatchesThePublishedTable) {
    Crc crc(0xEDB88320, 0xFFFFFFFF);
    // Entries of the CRC-32 table as the ZIP application note and RFC 1952 print them.
    EXPECT_EQ(crc.table()[0], 0x00000000u);
    EXPECT_EQ(crc.table()[1], 0x77073096u);
    EXPECT_EQ(crc.table()[2], 0xEE0E612Cu);
    EXPECT_EQ(crc.table()[3], 0x990951BAu);
    EXPECT_EQ(crc.table()[255], 0x2D02EF8Du);
    // The fixed table of the CRC-32 class holds the same values.
    EXPECT_EQ(Crc32(0).table(), crc.table());
}

TEST(Crc32, CheckValueOfTheDigits) {
    // The catalogued check value of CRC-32 is that of "123456789".
    const std::string digits = "123456789";
    Crc32 sliced(0xFFFFFFFF);
    sliced.update(bytesOf(digits), static_cast<std::uint32_t>(digits.size()));
    EXPECT_EQ(~sliced.value.read(), 0xCBF43926u);

    Crc byteWise(0xEDB88320, 0xFFFFFFFF);
    for (char c : digits) byteWise.update(static_cast<std::uint8_t>(c));
    EXPECT_EQ(~byteWise.value.read(), 0xCBF43926u);
}

TEST(Crc32, SlicedUpdateAgreesWithZlibAtEveryLengthAndAlignment) {
    const std::string data = randomBytes(300, 7);
    for (std::size_t offset = 0; offset < 8; ++offset) {
        for (std::size_t length = 0; offset + length <= data.size(); length += 1 + length / 8) {
            const std::string piece = data.substr(offset, length);
            Crc32 crc(0xFFFFFFFF);
            crc.update(bytesOf(piece), static_cast<std::uint32_t>(piece.size()));
            ASSERT_EQ(~crc.value.read(), zlibCrc(piece))
                << "offset " << offset << " length " << length;
        }
    }
}

// Lengths around every step of both block methods (16-byte slices; 64 bytes to start the
// carry-less folding, then 64 and 16 bytes per step and a tail), at every alignment of a
// 16-byte load and from two registers; the expected values are zlib's.
TEST(Crc32, BothBlockMethodsAgreeWithZlibAcrossTheirSteps) {
    const std::string data = randomBytes(1400, 13);
    const std::uint8_t* bytes = bytesOf(data);
    for (std::uint32_t start : {0xFFFFFFFFu, 0x12345678u}) {
        for (std::size_t offset = 0; offset < 16; ++offset) {
            for (std::size_t length = 0; offset + length <= data.size();
                 length += length < 300 ? 1 : 37) {
                const std::uint32_t expected = ~static_cast<std::uint32_t>(
                    crc32(~start, reinterpret_cast<const Bytef*>(bytes + offset),
                          static_cast<uInt>(length)));
                ASSERT_EQ(Crc32::advance(start, bytes + offset, length), expected)
                    << "offset " << offset << " length " << length;
                ASSERT_EQ(Crc32::advanceWithTables(start, bytes + offset, length), expected)
                    << "offset " << offset << " length " << length;
            }
        }
    }
}

TEST(Crc32, UpdatesInPiecesEqualOneUpdate) {
    const std::string data = randomBytes(100000, 11);
    Crc32 pieces(0xFFFFFFFF);
    std::size_t at = 0;
    for (std::size_t step = 1; at < data.size(); step = step * 3 + 1) {
        std::size_t n = std::min(step, data.size() - at);
        if (n == 1) {
            pieces.update(static_cast<std::uint8_t>(data[at]));
        } else {
            pieces.update(bytesOf(data) + at, static_cast<std::uint32_t>(n));
        }
        at += n;
    }
    EXPECT_EQ(~pieces.value.read(), zlibCrc(data));
}

TEST(Crc32, ResetReturnsToTheInitialValue) {
    Crc32 crc(0xFFFFFFFF);
    crc.update(0x41);
    crc.reset();
    EXPECT_EQ(crc.value.read(), 0xFFFFFFFFu);
}

// Records what the checksum output hands to its checksum.
class RecordingChecksum final : public algorithm::Checksum {
public:
    RecordingChecksum() : Checksum(0) {}
    void update(const std::uint8_t* bytes, std::uint32_t count) override {
        blocks.emplace_back(reinterpret_cast<const char*>(bytes), count);
    }
    void update(std::uint8_t byte) override { single.push_back(static_cast<char>(byte)); }

    std::vector<std::string> blocks;
    std::string single;
};

TEST(ChecksumOutput, ChecksumsWritesButNotFillsAndSkipsEmptyBlocks) {
    stream::MemoryOutput inner;
    RecordingChecksum checksum;
    stream::ChecksumOutput output(inner, checksum);
    output.write(std::uint8_t{'a'});
    output.write("bcd", 3);
    output.write("", 0);
    output.fill(2, 'z');
    EXPECT_EQ(inner.bytes(), "abcdzz");
    EXPECT_EQ(checksum.single, "a");
    EXPECT_EQ(checksum.blocks, std::vector<std::string>{"bcd"});
    EXPECT_EQ(output.tell(), 6u);
}

}  // namespace
