#pragma once
// Reads the little-endian integers of the ZIP records. It does not detect the end of the
// data itself: placed over a SafeInput, the end throws instead of giving bytes of 0xFF.

#include <cstdint>

#include "stream/input_filter.h"

namespace stream {

class LittleEndianInput final : public InputFilter {
public:
    explicit LittleEndianInput(Input& inner) : InputFilter(inner) {}

    // The inner read() as it is, END_OF_STREAM included.
    int read8() { return inner().read(); }
    // Two bytes, the low one first.
    std::uint16_t read16() {
        std::uint32_t low = static_cast<std::uint32_t>(read8()) & 0xFF;
        std::uint32_t high = static_cast<std::uint32_t>(read8()) & 0xFF;
        return static_cast<std::uint16_t>(low | high << 8);
    }
    // Two 16-bit halves, the low one first.
    std::uint32_t read32() {
        std::uint32_t low = read16();
        std::uint32_t high = read16();
        return low | high << 16;
    }
    // Two 32-bit halves, the low one first.
    std::uint64_t read64() {
        std::uint64_t low = read32();
        std::uint64_t high = read32();
        return low | high << 32;
    }
};

}  // namespace stream
