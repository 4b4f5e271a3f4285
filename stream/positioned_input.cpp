// stream::PositionedInput: positioned reads within a part of the archive.
#include "stream/positioned_input.h"

namespace stream {

std::uint32_t PositionedInput::read(void* buffer, std::uint32_t count) {
    if (position_ >= end_) return 0;
    if (count > end_ - position_) count = static_cast<std::uint32_t>(end_ - position_);
    const std::uint32_t got = archive_.readAt(position_, buffer, count);
    position_ += got;
    return got;
}

int PositionedInput::read() {
    std::uint8_t byte = 0;
    return read(&byte, 1) == 1 ? byte : END_OF_STREAM;
}

}  // namespace stream
