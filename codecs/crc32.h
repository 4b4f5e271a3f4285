#pragma once
// The CRC-32 of ZIP (reflected polynomial 0xEDB88320). With the register preset to
// 0xFFFFFFFF and the result complemented, which the decoders do, it is the standard CRC-32.
// Block updates fold 16 bytes per step by carry-less multiplication where the processor has
// it, and take 16 bytes per step through sliced tables elsewhere; the results are those of
// the one-lookup-per-byte table that algorithm::Crc builds.

#include <cstddef>
#include <cstdint>

#include "codecs/crc.h"

namespace algorithm {

class Crc32 final : public Crc {
public:
    static constexpr std::uint32_t POLYNOMIAL = 0xEDB88320;

    explicit Crc32(std::uint32_t initialValue);

    void update(const std::uint8_t* bytes, std::uint32_t count) override;
    void update(std::uint8_t byte) override;

    // The register after running the bytes through it, for callers without an object.
    static std::uint32_t advance(std::uint32_t crc, const std::uint8_t* bytes, std::size_t count);
    // The same through the sliced tables, whatever the processor offers.
    static std::uint32_t advanceWithTables(std::uint32_t crc, const std::uint8_t* bytes,
                                           std::size_t count);
};

}  // namespace algorithm
