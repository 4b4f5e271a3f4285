#pragma once
// Writes the little-endian integers of the ZIP records. Each wider write is made of narrower
// ones through the virtual slots, so a class that replaces write8 changes all four.

#include <cstdint>

#include "stream/output_filter.h"

namespace stream {

class LittleEndianOutput : public OutputFilter {
public:
    explicit LittleEndianOutput(Output& inner) : OutputFilter(inner) {}

    virtual void write8(std::uint8_t byte) { inner().write(byte); }
    virtual void write16(std::uint16_t value) {
        write8(static_cast<std::uint8_t>(value & 0xFF));
        write8(static_cast<std::uint8_t>(value >> 8));
    }
    virtual void write32(std::uint32_t value) {
        write16(static_cast<std::uint16_t>(value & 0xFFFF));
        write16(static_cast<std::uint16_t>(value >> 16));
    }
    virtual void write64(std::uint32_t low, std::uint32_t high) {
        write32(low);
        write32(high);
    }
};

}  // namespace stream
