#pragma once
// CRC-64 as the xz format checks its blocks with: the ECMA-182 polynomial, reflected
// (0xC96C5795D7870F42), register started at all ones and complemented at the end. One table
// lookup a byte, built at compile time; LZMA decoding is far slower than this.

#include <cstddef>
#include <cstdint>

namespace algorithm {

class Crc64 {
public:
    static constexpr std::uint64_t POLYNOMIAL = 0xC96C5795D7870F42ull;

    void update(const std::uint8_t* bytes, std::size_t count);
    // The CRC of the bytes so far.
    std::uint64_t value() const { return ~register_; }

private:
    std::uint64_t register_ = ~std::uint64_t{0};
};

}  // namespace algorithm
