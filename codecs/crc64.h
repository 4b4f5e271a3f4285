#pragma once
// CRC-64 as the xz format checks its blocks with: the ECMA-182 polynomial, reflected
// (0xC96C5795D7870F42), register started at all ones and complemented at the end. One table
// lookup a byte; LZMA decoding is far slower than this. Each object builds its own table (2 KiB,
// 2,048 steps, once per xz block): the stub's image does not carry it, and no two threads share
// it.

#include <cstddef>
#include <cstdint>

namespace algorithm {

class Crc64 {
public:
    static constexpr std::uint64_t POLYNOMIAL = 0xC96C5795D7870F42ull;

    Crc64();

    void update(const std::uint8_t* bytes, std::size_t count);
    // The CRC of the bytes so far.
    std::uint64_t value() const { return ~register_; }

private:
    std::uint64_t register_ = ~std::uint64_t{0};
    // Entry b: the remainder of byte b (its lowest bit the highest power) times x^64.
    std::uint64_t table_[256];
};

}  // namespace algorithm
