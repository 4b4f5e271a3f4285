#pragma once
// A seekable input with a read-ahead buffer, for the archive scan: reads go through a
// contained BufferedInput over the same inner input; a seek empties that buffer, moves the
// inner input and refills at once. size() and close() go to the inner input.

#include <cstdint>

#include "stream/buffered_input.h"
#include "stream/seekable_filter.h"

namespace stream {

class BufferedSeekableInput final : public SeekableFilter {
public:
    // Throws stream::Exception for a capacity of 0, like BufferedInput.
    BufferedSeekableInput(SeekableInput& inner, std::uint32_t capacity)
        : SeekableFilter(inner), buffered_(inner, capacity) {}

    std::uint32_t read(void* buffer, std::uint32_t count) override {
        return buffered_.read(buffer, count);
    }
    int read() override { return buffered_.read(); }
    std::uint64_t skip(std::uint64_t count) override { return buffered_.skip(count); }
    std::uint64_t copy(Output& output, std::uint64_t count) override {
        return buffered_.copy(output, count);
    }
    // Before the first seek this counts from 0 where buffering began; after a seek it is the
    // absolute position in the inner input.
    std::uint64_t tell() override { return buffered_.tell(); }
    void seek(std::uint64_t position) override;

private:
    BufferedInput buffered_;
};

}  // namespace stream
