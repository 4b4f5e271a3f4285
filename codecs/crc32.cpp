// Sliced CRC-32. Table 0 is the usual one: the remainder of each byte value times x^32.
// Table k gives the contribution of a byte that has k more zero bytes after it, so the
// remainder of 16 bytes at once is the XOR of one lookup per byte, each in the table that
// matches the byte's distance from the end of the block (slicing-by-16). The register is
// XORed into the first four bytes, exactly as the byte-wise loop would fold it in.
#include "codecs/crc32.h"

#include <array>
#include <memory>

// The stub's libraries are built for size; this file is built for speed.
#ifdef ZIPSFX_BUILT_FOR_SIZE
#pragma GCC optimize("O2")
#endif

namespace algorithm {

namespace {

constexpr unsigned SLICES = 16;
using SliceTables = std::array<std::array<std::uint32_t, 256>, SLICES>;

void fillSliceTables(SliceTables& tables) {
    for (std::uint32_t n = 0; n < 256; ++n) {
        std::uint32_t crc = n;
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 1) ? (crc >> 1) ^ Crc32::POLYNOMIAL : crc >> 1;
        tables[0][n] = crc;
    }
    for (unsigned k = 1; k < SLICES; ++k) {
        for (std::uint32_t n = 0; n < 256; ++n) {
            std::uint32_t previous = tables[k - 1][n];
            tables[k][n] = (previous >> 8) ^ tables[0][previous & 0xFF];
        }
    }
}

// Built on the heap at first use rather than at compile time, so that the 16 KiB of tables
// take no room in the executable's file (the Windows toolchain keeps even zeroed static
// arrays there when data sections are split for the linker to drop unused ones).
const SliceTables& tables() {
    static std::unique_ptr<SliceTables> built;
    if (!built) {
        auto fresh = std::make_unique<SliceTables>();
        fillSliceTables(*fresh);
        built = std::move(fresh);
    }
    return *built;
}

[[gnu::always_inline]] inline std::uint32_t load32(const std::uint8_t* p) {
    return std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16 |
           std::uint32_t{p[3]} << 24;
}

// The lookups of one 32-bit word whose first byte is `slice` bytes from the block's end.
[[gnu::always_inline]] inline std::uint32_t word(const SliceTables& t, std::uint32_t w,
                                                 unsigned slice) {
    return t[slice][w & 0xFF] ^ t[slice - 1][(w >> 8) & 0xFF] ^ t[slice - 2][(w >> 16) & 0xFF] ^
           t[slice - 3][w >> 24];
}

}  // namespace

Crc32::Crc32(std::uint32_t initialValue) : Crc(POLYNOMIAL, initialValue, tables()[0]) {}

std::uint32_t Crc32::advance(std::uint32_t crc, const std::uint8_t* bytes, std::size_t count) {
    const SliceTables& t = tables();
    while (count >= SLICES) {
        crc = word(t, load32(bytes) ^ crc, 15) ^ word(t, load32(bytes + 4), 11) ^
              word(t, load32(bytes + 8), 7) ^ word(t, load32(bytes + 12), 3);
        bytes += SLICES;
        count -= SLICES;
    }
    while (count-- > 0) crc = (crc >> 8) ^ t[0][(crc ^ *bytes++) & 0xFF];
    return crc;
}

void Crc32::update(const std::uint8_t* bytes, std::uint32_t count) {
    value.set(advance(value.read(), bytes, count));
}

void Crc32::update(std::uint8_t byte) {
    std::uint32_t crc = value.read();
    value.set((crc >> 8) ^ table()[(crc ^ byte) & 0xFF]);
}

}  // namespace algorithm
