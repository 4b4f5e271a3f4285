#pragma once
// An output that collects everything written into a byte string: for tests, benchmarks and
// small records built in memory.

#include <cstdint>
#include <string>

#include "stream/output.h"

namespace stream {

class MemoryOutput final : public Output {
public:
    MemoryOutput() = default;

    void write(const void* buffer, std::uint32_t count) override;
    void write(std::uint8_t byte) override { bytes_.push_back(static_cast<char>(byte)); }
    void fill(std::uint64_t count, std::uint8_t byte) override;
    std::uint64_t tell() override { return bytes_.size(); }

    const std::string& bytes() const { return bytes_; }

private:
    std::string bytes_;
};

}  // namespace stream
