#pragma once
// An output for the benchmarks: counts what is written and keeps nothing, like a file whose
// writes cost nothing, so a figure measures the decoder and not the destination.

#include <cstdint>

#include "stream/output.h"

namespace bench {

class NullOutput final : public stream::Output {
public:
    void write(const void*, std::uint32_t count) override { position_ += count; }
    void write(std::uint8_t) override { ++position_; }
    std::uint64_t tell() override { return position_; }

private:
    std::uint64_t position_ = 0;
};

}  // namespace bench
