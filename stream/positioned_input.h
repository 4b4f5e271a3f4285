#pragma once
// A reader's own view of a part of the archive: it keeps its own position and reads through
// readAt of the input beneath, never through that input's position, so several views of one
// archive file can read side by side and each only moves itself. It reads no byte at or
// beyond its end. It buffers nothing: a ReadAheadInput over it does.

#include <cstdint>

#include "stream/seekable_input.h"

namespace stream {

class PositionedInput final : public SeekableInput {
public:
    // Starts at position; end bounds every read (NO_END for none).
    PositionedInput(SeekableInput& archive, std::uint64_t position, std::uint64_t end)
        : archive_(archive), position_(position), end_(end) {}

    static constexpr std::uint64_t NO_END = ~std::uint64_t{0};

    std::uint32_t read(void* buffer, std::uint32_t count) override;
    int read() override;
    std::uint64_t tell() override { return position_; }
    std::uint64_t size() override { return archive_.size(); }
    // The archive file is its owner's: a view leaves it open.
    void close() override {}
    void seek(std::uint64_t position) override { position_ = position; }

private:
    SeekableInput& archive_;
    std::uint64_t position_;
    std::uint64_t end_;
};

}  // namespace stream
