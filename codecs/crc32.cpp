// CRC-32 two ways, with the same results.
//
// Sliced tables, on every processor. Table 0 is the usual one: the remainder of each byte
// value times x^32. Table k gives the contribution of a byte that has k more zero bytes after
// it, so the remainder of 16 bytes at once is the XOR of one lookup per byte, each in the
// table that matches the byte's distance from the end of the block (slicing-by-16). The
// register is XORed into the first four bytes, exactly as the byte-wise loop would fold it in.
// Only that first word depends on the register: the other twelve lookups of a block are
// combined first, so the chain from one block's register to the next is one word's lookups.
//
// Carry-less multiplication, where the processor has PCLMULQDQ (checked at run time; the
// tables serve the rest). A message is a polynomial over GF(2), its first bit the highest
// power, and its CRC register the remainder of (message times x^32) modulo the generator P.
// A 128-bit block A followed by D more bits of message contributes A x^D to that, and
// A x^D = L x^(D+64) + H x^D where L is the block's first 64 bits and H the rest; replacing
// x^(D+64) and x^D by their remainders modulo P (32 bits each) leaves two 64 x 32-bit
// products of at most 96 bits, which fit in a block again. So a running 128-bit value is
// "folded" onto the next block: two multiplications and two XORs per 16 bytes, with no
// reduction until the end. Four such values run side by side over consecutive blocks
// (D = 512) to keep the multiplier busy, then are folded onto each other (D = 128). The last
// value is a 16-byte message whose CRC, from a register of zero, is the CRC of everything
// folded into it: the tables compute that, and the tail.
#include "codecs/crc32.h"

#include <array>
#include <memory>

#if defined(__GNUC__) && (defined(__i386__) || defined(__x86_64__))
#define ZIPSFX_CRC32_CARRYLESS 1
#include <cpuid.h>
#include <immintrin.h>
#endif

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

// The lookups of one 32-bit word whose first byte is `slice` bytes from the block's end, in
// two independent pairs.
[[gnu::always_inline]] inline std::uint32_t word(const SliceTables& t, std::uint32_t w,
                                                 unsigned slice) {
    return (t[slice][w & 0xFF] ^ t[slice - 1][(w >> 8) & 0xFF]) ^
           (t[slice - 2][(w >> 16) & 0xFF] ^ t[slice - 3][w >> 24]);
}

std::uint32_t advanceBySlices(std::uint32_t crc, const std::uint8_t* bytes, std::size_t count) {
    const SliceTables& t = tables();
    while (count >= SLICES) {
        const std::uint32_t rest =
            (word(t, load32(bytes + 4), 11) ^ word(t, load32(bytes + 8), 7)) ^
            word(t, load32(bytes + 12), 3);
        crc = word(t, load32(bytes) ^ crc, 15) ^ rest;
        bytes += SLICES;
        count -= SLICES;
    }
    while (count-- > 0) crc = (crc >> 8) ^ t[0][(crc ^ *bytes++) & 0xFF];
    return crc;
}

#ifdef ZIPSFX_CRC32_CARRYLESS

// x^n modulo P as the multiplier of one folding step: P's coefficients in the register's
// order (the constant POLYNOMIAL is x^32 + ... read backwards), placed in the upper half of a
// 64-bit lane. The product of two lanes so ordered comes out one power of x short (bit i of a
// lane stands for x^(63-i), and bits i and j meet at bit i + j of the 128-bit product, which
// stands for x^(127-i-j)), so a step that must multiply by x^k uses x^(k-1).
constexpr std::uint64_t foldingMultiplier(unsigned power) {
    std::uint32_t remainder = 0x80000000;  // x^0, highest bit first
    for (unsigned i = 0; i < power; ++i) {
        remainder = (remainder & 1) ? (remainder >> 1) ^ Crc32::POLYNOMIAL : remainder >> 1;
    }
    return std::uint64_t{remainder} << 32;
}

// Folding over D bits: the first lane by x^(D+64), the second by x^D (see above).
constexpr std::uint64_t FOLD_512_FIRST = foldingMultiplier(512 + 64 - 1);
constexpr std::uint64_t FOLD_512_SECOND = foldingMultiplier(512 - 1);
constexpr std::uint64_t FOLD_128_FIRST = foldingMultiplier(128 + 64 - 1);
constexpr std::uint64_t FOLD_128_SECOND = foldingMultiplier(128 - 1);
// The four running values start on the first 64 bytes.
constexpr std::size_t CARRYLESS_MINIMUM = 64;

#define ZIPSFX_CARRYLESS_TARGET __attribute__((target("sse2,pclmul")))
#ifdef __i386__
// A 32-bit caller may leave the stack 4-byte aligned; the vector spills need 16.
#define ZIPSFX_CARRYLESS_ENTRY ZIPSFX_CARRYLESS_TARGET __attribute__((force_align_arg_pointer))
#else
#define ZIPSFX_CARRYLESS_ENTRY ZIPSFX_CARRYLESS_TARGET
#endif

ZIPSFX_CARRYLESS_TARGET __attribute__((always_inline)) inline __m128i fold(__m128i value,
                                                                           __m128i multipliers,
                                                                           __m128i next) {
    const __m128i first = _mm_clmulepi64_si128(value, multipliers, 0x00);
    const __m128i second = _mm_clmulepi64_si128(value, multipliers, 0x11);
    return _mm_xor_si128(_mm_xor_si128(first, second), next);
}

ZIPSFX_CARRYLESS_TARGET __attribute__((always_inline)) inline __m128i block(const std::uint8_t* p) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

ZIPSFX_CARRYLESS_ENTRY std::uint32_t advanceByCarrylessMultiply(std::uint32_t crc,
                                                                const std::uint8_t* bytes,
                                                                std::size_t count) {
    const __m128i by512 = _mm_set_epi64x(static_cast<long long>(FOLD_512_SECOND),
                                         static_cast<long long>(FOLD_512_FIRST));
    const __m128i by128 = _mm_set_epi64x(static_cast<long long>(FOLD_128_SECOND),
                                         static_cast<long long>(FOLD_128_FIRST));
    __m128i x0 = _mm_xor_si128(block(bytes), _mm_cvtsi32_si128(static_cast<int>(crc)));
    __m128i x1 = block(bytes + 16);
    __m128i x2 = block(bytes + 32);
    __m128i x3 = block(bytes + 48);
    bytes += CARRYLESS_MINIMUM;
    count -= CARRYLESS_MINIMUM;
    while (count >= 64) {
        x0 = fold(x0, by512, block(bytes));
        x1 = fold(x1, by512, block(bytes + 16));
        x2 = fold(x2, by512, block(bytes + 32));
        x3 = fold(x3, by512, block(bytes + 48));
        bytes += 64;
        count -= 64;
    }
    __m128i x = fold(fold(fold(x0, by128, x1), by128, x2), by128, x3);
    while (count >= 16) {
        x = fold(x, by128, block(bytes));
        bytes += 16;
        count -= 16;
    }
    std::uint8_t folded[16];
    _mm_storeu_si128(reinterpret_cast<__m128i*>(folded), x);
    return advanceBySlices(advanceBySlices(0, folded, sizeof folded), bytes, count);
}

bool hasCarrylessMultiply() {
    unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
    if (!__get_cpuid(1, &eax, &ebx, &ecx, &edx)) return false;
    return (edx & bit_SSE2) != 0 && (ecx & bit_PCLMUL) != 0;
}

#endif

}  // namespace

Crc32::Crc32(std::uint32_t initialValue) : Crc(POLYNOMIAL, initialValue, tables()[0]) {}

std::uint32_t Crc32::advance(std::uint32_t crc, const std::uint8_t* bytes, std::size_t count) {
#ifdef ZIPSFX_CRC32_CARRYLESS
    static const bool carryless = hasCarrylessMultiply();
    if (carryless && count >= CARRYLESS_MINIMUM)
        return advanceByCarrylessMultiply(crc, bytes, count);
#endif
    return advanceBySlices(crc, bytes, count);
}

std::uint32_t Crc32::advanceWithTables(std::uint32_t crc, const std::uint8_t* bytes,
                                       std::size_t count) {
    return advanceBySlices(crc, bytes, count);
}

void Crc32::update(const std::uint8_t* bytes, std::uint32_t count) {
    value.set(advance(value.read(), bytes, count));
}

void Crc32::update(std::uint8_t byte) {
    std::uint32_t crc = value.read();
    value.set((crc >> 8) ^ table()[(crc ^ byte) & 0xFF]);
}

}  // namespace algorithm
