#pragma once
// The base of seekable adapters: every operation, seek() included, goes to the inner
// seekable input, which the filter borrows. Closing the filter closes the inner input.

#include <cstdint>

#include "stream/seekable_input.h"

namespace stream {

class SeekableFilter : public SeekableInput {
public:
    explicit SeekableFilter(SeekableInput& inner) : inner_(inner) {}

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
    void seek(std::uint64_t position) override { inner_.seek(position); }

protected:
    SeekableInput& inner() const { return inner_; }

private:
    SeekableInput& inner_;
};

}  // namespace stream
