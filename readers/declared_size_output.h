#pragma once
// Lets through at most the uncompressed size an entry declares. More is damage or a bomb
// (an entry that declares a thousand bytes and inflates to gigabytes): it fails before any
// byte beyond the declared size reaches the file. Every way into the output counts: a filter
// hands copies straight to its inner output, which would pass them uncounted, so copies here
// go through this filter's own writes.

#include <cstdint>

#include "errors/corvalt5_exception.h"
#include "stream/output_filter.h"

namespace engine5 {

class DeclaredSizeOutput final : public stream::OutputFilter {
public:
    DeclaredSizeOutput(stream::Output& inner, std::uint64_t declared)
        : OutputFilter(inner), left_(declared) {}

    static constexpr const char* MORE_THAN_DECLARED =
        "decoding produced more data than the entry declares in zip reader";

    void write(const void* buffer, std::uint32_t count) override {
        take(count);
        inner().write(buffer, count);
    }
    void write(std::uint8_t byte) override {
        take(1);
        inner().write(byte);
    }
    void fill(std::uint64_t count, std::uint8_t byte) override {
        take(count);
        inner().fill(count, byte);
    }
    std::uint64_t copy(stream::Input& input, std::uint64_t count) override {
        return Output::copy(input, count);
    }
    void resize(std::uint64_t newSize) override { Output::resize(newSize); }

private:
    void take(std::uint64_t count) {
        if (count > left_) generic::raise<corvalt5::exception::BadData>(MORE_THAN_DECLARED);
        left_ -= count;
    }

    std::uint64_t left_;
};

}  // namespace engine5
