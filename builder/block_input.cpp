// See block_input.h.
#include "builder/block_input.h"

#include <algorithm>
#include <cstring>

namespace builder {

// Serves reads from one cached block and calls refill() once position_ lies outside it, so a seek
// alone fetches nothing. A count below the requested one means that the end was reached or that a
// fetch gave no bytes.
std::uint32_t BlockInput::read(void* buffer, std::uint32_t count) {
    auto* out = static_cast<char*>(buffer);
    std::uint32_t done = 0;
    while (done < count) {
        if (position_ < blockStart_ || position_ - blockStart_ >= block_.size()) {
            if (!refill()) break;
        }
        const std::uint64_t offset = position_ - blockStart_;
        const auto piece = static_cast<std::uint32_t>(
            std::min<std::uint64_t>(count - done, block_.size() - offset));
        std::memcpy(out + done, block_.data() + offset, piece);
        done += piece;
        position_ += piece;
    }
    return done;
}

int BlockInput::readOutsideBlock() {
    unsigned char byte = 0;
    return read(&byte, 1) == 1 ? byte : stream::END_OF_STREAM;
}

bool BlockInput::refill() {
    if (position_ >= size_) return false;
    block_.resize(static_cast<size_t>(std::min<std::uint64_t>(blockSize_, size_ - position_)));
    // Cut to what fetch() delivered: bytes it did not fill must not be served as data.
    block_.resize(fetch(position_, &block_[0], static_cast<std::uint32_t>(block_.size())));
    blockStart_ = position_;
    return !block_.empty();
}

}  // namespace builder
