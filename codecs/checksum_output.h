#pragma once
// An output that runs every byte written through a checksum on its way to the inner output.
// Only write() is checksummed: fill(), copy() and the rest pass through unchanged, as they
// do for any filter. Neither the inner output nor the checksum is owned.

#include <cstdint>

#include "codecs/checksum.h"
#include "stream/output_filter.h"

namespace stream {

class ChecksumOutput final : public OutputFilter {
public:
    ChecksumOutput(Output& inner, algorithm::Checksum& checksum)
        : OutputFilter(inner), checksum_(checksum) {}

    void write(std::uint8_t byte) override {
        inner().write(byte);
        checksum_.update(byte);
    }
    void write(const void* buffer, std::uint32_t count) override {
        inner().write(buffer, count);
        if (count != 0) checksum_.update(static_cast<const std::uint8_t*>(buffer), count);
    }

private:
    algorithm::Checksum& checksum_;
};

}  // namespace stream
