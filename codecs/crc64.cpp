// The table-driven reflected CRC-64.
#include "codecs/crc64.h"

#include <array>

#ifdef ZIPSFX_BUILT_FOR_SIZE
#pragma GCC optimize("O2")
#endif

namespace algorithm {

namespace {

// Entry b: the remainder of byte b (its lowest bit the highest power) times x^64.
constexpr std::array<std::uint64_t, 256> makeTable() {
    std::array<std::uint64_t, 256> table{};
    for (std::uint32_t b = 0; b < 256; ++b) {
        std::uint64_t r = b;
        for (int bit = 0; bit < 8; ++bit) r = (r >> 1) ^ ((r & 1) ? Crc64::POLYNOMIAL : 0);
        table[b] = r;
    }
    return table;
}

constexpr std::array<std::uint64_t, 256> TABLE = makeTable();

}  // namespace

void Crc64::update(const std::uint8_t* bytes, std::size_t count) {
    std::uint64_t r = register_;
    for (std::size_t i = 0; i < count; ++i) r = TABLE[(r ^ bytes[i]) & 0xFF] ^ (r >> 8);
    register_ = r;
}

}  // namespace algorithm
