#pragma once
// An output that counts what it is given and keeps nothing: where a test pass sends the data
// it decodes (mksfx's check of what it built), and where tests, fuzz targets and benchmarks
// send bytes they do not compare, so that memory stays what the writer itself holds. It does
// not look at the bytes unless asked to: with Reading::EveryByte it reads every byte of each
// block, so that a writer handing it memory outside a buffer shows under the sanitizers;
// with Reading::Nothing a block may be a count with no buffer behind it, and costs nothing.

#include <cstdint>

#include "stream/output.h"

namespace stream {

class DiscardingOutput final : public Output {
public:
    enum class Reading { Nothing, EveryByte };

    explicit DiscardingOutput(Reading reading = Reading::Nothing) : reading_(reading) {}

    void write(const void* buffer, std::uint32_t count) override {
        if (reading_ == Reading::EveryByte) {
            const auto* bytes = static_cast<const std::uint8_t*>(buffer);
            for (std::uint32_t i = 0; i < count; ++i) sum_ += bytes[i];
        }
        position_ += count;
    }
    void write(std::uint8_t) override { ++position_; }
    void fill(std::uint64_t count, std::uint8_t) override { position_ += count; }
    std::uint64_t tell() override { return position_; }

private:
    Reading reading_;
    std::uint64_t position_ = 0;
    // What the reading adds up to; kept so that the reads cannot be left out.
    std::uint32_t sum_ = 0;
};

}  // namespace stream
