// The table-driven reflected CRC-64.
#include "codecs/crc64.h"

#ifdef ZIPSFX_BUILT_FOR_SIZE
#pragma GCC optimize("O2")
#endif

namespace algorithm {

Crc64::Crc64() {
    for (std::uint32_t b = 0; b < 256; ++b) {
        std::uint64_t r = b;
        // The bit shifted out is the highest power; when it is set, XOR subtracts the polynomial.
        for (int bit = 0; bit < 8; ++bit) r = (r >> 1) ^ ((r & 1) ? POLYNOMIAL : 0);
        table_[b] = r;
    }
}

// Continues from the stored register, so input split over several calls gives the same CRC.
void Crc64::update(const std::uint8_t* bytes, std::size_t count) {
    std::uint64_t r = register_;
    for (std::size_t i = 0; i < count; ++i) r = table_[(r ^ bytes[i]) & 0xFF] ^ (r >> 8);
    register_ = r;
}

}  // namespace algorithm
