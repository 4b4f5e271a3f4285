// Table construction and block update of algorithm::Crc.
#include "codecs/crc.h"

namespace algorithm {

namespace {

// The entry for byte a is the remainder of a (reflected) times x^32. The loop runs a marker
// bit above the byte's bits (c = a + 256) down to 1, one division step per bit: each step
// shifts the remainder b and subtracts the polynomial when the bit leaving b is set, and again
// when the byte bit entering is set.
std::uint32_t tableEntry(std::uint32_t a, std::uint32_t polynomial) {
    std::uint32_t b = 0;
    for (std::uint32_t c = a + 256; c != 1; c >>= 1) {
        std::uint32_t d = b >> 1;
        if (b & 1) d ^= polynomial;
        if (c & 1) d ^= polynomial;
        b = d;
    }
    return b;
}

}  // namespace

Crc::Crc(std::uint32_t polynomialValue, std::uint32_t initialValue)
    : Checksum(initialValue), polynomial(polynomialValue), table_(ownTable_) {
    for (std::uint32_t a = 0; a < 256; ++a) ownTable_[a] = tableEntry(a, polynomialValue);
}

void Crc::update(const std::uint8_t* bytes, std::uint32_t count) {
    std::uint32_t crc = value.read();
    for (std::uint32_t i = 0; i < count; ++i) crc = (crc >> 8) ^ table_[(crc ^ bytes[i]) & 0xFF];
    value.set(crc);
}

}  // namespace algorithm
