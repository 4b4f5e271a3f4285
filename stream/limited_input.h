#pragma once
// An input that lets at most `limit` bytes of its inner input through, so that a decoder
// reading byte by byte stops at the end of an entry's compressed data. Skipping and copying
// go through the same limit.

#include <cstdint>

#include "stream/input_filter.h"

namespace stream {

class LimitedInput final : public InputFilter {
public:
    LimitedInput(Input& inner, std::uint64_t limit) : InputFilter(inner), limit(limit) {}

    int read() override {
        if (taken >= limit) return END_OF_STREAM;
        ++taken;
        return inner().read();
    }
    // One inner block read of at most the bytes left; the request, not what the inner input
    // delivered, counts against the limit.
    std::uint32_t read(void* buffer, std::uint32_t count) override;
    std::uint64_t skip(std::uint64_t count) override { return Input::skip(count); }
    std::uint64_t copy(Output& output, std::uint64_t count) override {
        return Input::copy(output, count);
    }

    const std::uint64_t limit;
    std::uint64_t taken = 0;
};

}  // namespace stream
