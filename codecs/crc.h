#pragma once
// A reflected table-driven CRC of 32 bits for any polynomial (given in its reflected form):
// one table lookup per byte. The register is neither preset nor complemented here; callers
// choose the initial value and complement the result as their format prescribes.

#include <array>
#include <cstdint>

#include "codecs/checksum.h"
#include "values/value.h"

namespace algorithm {

class Crc : public Checksum {
public:
    Crc(std::uint32_t polynomial, std::uint32_t initialValue);
    // The table may be the object's own.
    Crc(const Crc&) = delete;
    Crc& operator=(const Crc&) = delete;

    void update(const std::uint8_t* bytes, std::uint32_t count) override;
    void update(std::uint8_t byte) override {
        std::uint32_t crc = value.read();
        value.set((crc >> 8) ^ table_[(crc ^ byte) & 0xFF]);
    }

    const std::array<std::uint32_t, 256>& table() const { return table_; }

    engine5::Value<std::uint32_t> polynomial;

protected:
    // For a polynomial whose table is known in advance (it must be the one the polynomial
    // gives, and it must outlive the object): saves building or copying it for every object.
    Crc(std::uint32_t polynomial, std::uint32_t initialValue,
        const std::array<std::uint32_t, 256>& table)
        : Checksum(initialValue), polynomial(polynomial), table_(table) {}

private:
    // Filled only by the constructor that builds the table.
    std::array<std::uint32_t, 256> ownTable_;
    const std::array<std::uint32_t, 256>& table_;
};

}  // namespace algorithm
