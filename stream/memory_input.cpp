// Block operations of stream::MemoryInput.
#include "stream/memory_input.h"

#include <algorithm>
#include <cstring>

namespace stream {

namespace {
// After a seek past the end, the unsigned subtraction would wrap to a huge number; size 6 at
// position 10 gives 0 instead.
std::uint64_t remaining(std::uint64_t size, std::uint64_t position) {
    return position < size ? size - position : 0;
}
}  // namespace

std::uint32_t MemoryInput::read(void* buffer, std::uint32_t count) {
    // The minimum is taken in 64 bits; being at most count, it fits 32.
    auto taken =
        static_cast<std::uint32_t>(std::min<std::uint64_t>(count, remaining(size_, position_)));
    if (taken > 0) std::memcpy(buffer, data_ + position_, taken);
    position_ += taken;
    return taken;
}

std::uint64_t MemoryInput::skip(std::uint64_t count) {
    std::uint64_t skipped = std::min(count, remaining(size_, position_));
    position_ += skipped;
    return skipped;
}

}  // namespace stream
