#pragma once
// Test-only helpers for the legacy methods' tests: a bit writer for hand-built streams and an
// output that records each write call, so tests can see how output leaves a decompressor.
// Nothing here is shared with the decoders.

#include <cstdint>
#include <string>
#include <vector>

#include "stream/output.h"

namespace legacytest {

// Packs fields least significant bit first, as the ZIP methods read them.
class BitWriter {
public:
    // The low count bits of value, lowest first.
    BitWriter& bits(std::uint32_t value, int count) {
        for (int i = 0; i < count; ++i)
            bit((value >> i) & 1);
        return *this;
    }
    // A prefix code of count bits, its most significant bit first (the first bit read is the
    // code's top bit).
    BitWriter& code(std::uint32_t value, int count) {
        for (int i = count - 1; i >= 0; --i)
            bit((value >> i) & 1);
        return *this;
    }
    BitWriter& byte(std::uint8_t value) { return bits(value, 8); }
    BitWriter& raw(const std::string& bytes) {
        for (char c : bytes)
            byte(static_cast<std::uint8_t>(c));
        return *this;
    }
    // The bytes so far, the last one padded with zero bits.
    std::string bytes() const {
        std::string out = bytes_;
        if (used_ > 0)
            out.push_back(static_cast<char>(pending_));
        return out;
    }

private:
    void bit(std::uint32_t value) {
        pending_ |= value << used_;
        if (++used_ == 8) {
            bytes_.push_back(static_cast<char>(pending_));
            pending_ = 0;
            used_ = 0;
        }
    }

    std::string bytes_;
    std::uint32_t pending_ = 0;
    int used_ = 0;
};

// Collects the bytes and remembers the size of every block write and every flush.
class RecordingOutput final : public stream::Output {
public:
    void write(const void* buffer, std::uint32_t count) override {
        blockWrites.push_back(count);
        bytes.append(static_cast<const char*>(buffer), count);
    }
    void write(std::uint8_t byte) override { bytes.push_back(static_cast<char>(byte)); }
    std::uint64_t tell() override { return bytes.size(); }
    void flush() override { ++flushes; }

    std::string bytes;
    std::vector<std::uint32_t> blockWrites;
    int flushes = 0;
};

inline std::string repeat(char byte, std::size_t count) { return std::string(count, byte); }

}  // namespace legacytest
