#pragma once
// "Read exactly": an input filter that turns running out of data into a stream::Exception,
// so record readers need no length checks. It does not retry: one short inner read is an
// error even if more data would follow.

#include <cstdint>

#include "stream/input_filter.h"

namespace stream {

class SafeInput final : public InputFilter {
public:
    explicit SafeInput(Input& inner) : InputFilter(inner) {}

    // Returns count, or throws when the inner read delivered fewer bytes (those it did
    // deliver are in buffer).
    std::uint32_t read(void* buffer, std::uint32_t count) override;
    // Never returns END_OF_STREAM: throws instead.
    int read() override;
    std::uint64_t skip(std::uint64_t count) override;
    // With UNKNOWN_SIZE the copy runs to the end without complaint.
    std::uint64_t copy(Output& output, std::uint64_t count) override;
};

}  // namespace stream
