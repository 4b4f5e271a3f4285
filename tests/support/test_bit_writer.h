#pragma once
// Test-only: writes fields least significant bit first, as the Deflate, Shrink, Reduce and
// Implode streams hold them, so that tests can build streams no encoder would produce.
// Huffman and other prefix codes are written with their first bit (the most significant)
// first. Nothing here is shared with the decoders.

#include <cstdint>
#include <string>

namespace testsupport {

class BitWriter {
public:
    // The low `count` bits of value, least significant first.
    BitWriter& bits(std::uint32_t value, unsigned count) {
        for (unsigned i = 0; i < count; ++i) bit((value >> i) & 1);
        return *this;
    }
    // A prefix code of `length` bits, most significant first (the first bit read is the
    // code's top bit).
    BitWriter& code(std::uint32_t value, unsigned length) {
        for (unsigned i = length; i-- > 0;) bit((value >> i) & 1);
        return *this;
    }
    // Zero bits up to the next byte boundary.
    BitWriter& align() {
        while (used_ != 0) bit(0);
        return *this;
    }
    BitWriter& byte(std::uint8_t value) { return bits(value, 8); }
    BitWriter& raw(const std::string& bytes) {
        for (char c : bytes) byte(static_cast<std::uint8_t>(c));
        return *this;
    }

    // The bytes written so far, the last one padded with zero bits.
    std::string bytes() const {
        std::string out = bytes_;
        if (used_ != 0) out.push_back(static_cast<char>(current_));
        return out;
    }

private:
    void bit(std::uint32_t b) {
        current_ |= b << used_;
        if (++used_ == 8) {
            bytes_.push_back(static_cast<char>(current_));
            current_ = 0;
            used_ = 0;
        }
    }

    std::string bytes_;
    std::uint32_t current_ = 0;
    unsigned used_ = 0;
};

// Fixed-Huffman codes of RFC 1951, 3.2.6, written through a BitWriter.
inline void fixedLiteral(BitWriter& writer, unsigned symbol) {
    if (symbol < 144)
        writer.code(0x30 + symbol, 8);
    else if (symbol < 256)
        writer.code(0x190 + (symbol - 144), 9);
    else if (symbol < 280)
        writer.code(symbol - 256, 7);
    else
        writer.code(0xC0 + (symbol - 280), 8);
}

}  // namespace testsupport
