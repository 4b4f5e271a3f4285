#pragma once
// The base of input adapters: every operation goes to the inner input, which the filter
// borrows (it is made before the filter and outlives it). Closing a filter closes the inner
// input; destroying one does not.

#include <cstdint>

#include "stream/input.h"

namespace stream {

class InputFilter : public Input {
public:
    explicit InputFilter(Input& inner) : inner_(inner) {}

    std::uint32_t read(void* buffer, std::uint32_t count) override {
        return inner_.read(buffer, count);
    }
    int read() override { return inner_.read(); }
    std::uint64_t skip(std::uint64_t count) override { return inner_.skip(count); }
    std::uint64_t copy(Output& output, std::uint64_t count) override {
        return inner_.copy(output, count);
    }
    std::uint64_t tell() override { return inner_.tell(); }
    std::uint64_t size() override { return inner_.size(); }
    void close() override { inner_.close(); }

protected:
    Input& inner() const { return inner_; }

private:
    Input& inner_;
};

}  // namespace stream
