#pragma once
// The base of output adapters: every operation but close() goes to the inner output, which
// the filter borrows (it is made before the filter and outlives it). Closing a filter leaves
// the inner output open.

#include <cstdint>

#include "stream/output.h"

namespace stream {

class OutputFilter : public Output {
public:
    explicit OutputFilter(Output& inner) : inner_(inner) {}

    void write(const void* buffer, std::uint32_t count) override { inner_.write(buffer, count); }
    void write(std::uint8_t byte) override { inner_.write(byte); }
    void fill(std::uint64_t count, std::uint8_t byte) override { inner_.fill(count, byte); }
    std::uint64_t copy(Input& input, std::uint64_t count) override {
        return inner_.copy(input, count);
    }
    std::uint64_t tell() override { return inner_.tell(); }
    std::uint64_t size() override { return inner_.size(); }
    void resize(std::uint64_t newSize) override { inner_.resize(newSize); }
    void flush() override { inner_.flush(); }
    void close() override {}

protected:
    Output& inner() const { return inner_; }

private:
    Output& inner_;
};

}  // namespace stream
