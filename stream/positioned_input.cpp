// stream::PositionedInput: positioned reads with a buffer of its own.
#include "stream/positioned_input.h"

#include <cstring>

namespace stream {

PositionedInput::PositionedInput(SeekableInput& archive, std::uint64_t position, std::uint64_t end,
                                 std::uint32_t capacity)
    : archive_(archive),
      // Not cleared: every byte delivered was read into it first.
      buffer_(capacity != 0 ? new std::uint8_t[capacity] : nullptr),
      capacity_(capacity),
      base_(position),
      end_(end) {}

std::uint32_t PositionedInput::readInner(std::uint64_t position, std::uint8_t* buffer,
                                         std::uint32_t count) {
    if (position >= end_) return 0;
    if (count > end_ - position) count = static_cast<std::uint32_t>(end_ - position);
    return archive_.readAt(position, buffer, count);
}

std::uint32_t PositionedInput::read(void* buffer, std::uint32_t count) {
    if (buffer == nullptr || count == 0) return 0;
    std::uint8_t* out = static_cast<std::uint8_t*>(buffer);
    std::uint32_t done = count_ - index_ < count ? count_ - index_ : count;
    if (done != 0) std::memcpy(out, buffer_.get() + index_, done);
    index_ += done;
    // What the buffer cannot hold goes straight to the caller; what it can is read ahead.
    while (done < count) {
        const std::uint64_t position = base_ + index_;
        if (count - done >= capacity_) {
            const std::uint32_t got = readInner(position, out + done, count - done);
            base_ = position + got;
            count_ = index_ = 0;
            if (got == 0) break;
            done += got;
            continue;
        }
        base_ = position;
        count_ = readInner(position, buffer_.get(), capacity_);
        index_ = 0;
        if (count_ == 0) break;
        const std::uint32_t take = count_ < count - done ? count_ : count - done;
        std::memcpy(out + done, buffer_.get(), take);
        index_ = take;
        done += take;
    }
    return done;
}

int PositionedInput::readAfterRefill() {
    base_ += index_;
    index_ = 0;
    count_ = 0;
    if (capacity_ == 0) {
        std::uint8_t byte = 0;
        if (readInner(base_, &byte, 1) != 1) return END_OF_STREAM;
        ++base_;
        return byte;
    }
    count_ = readInner(base_, buffer_.get(), capacity_);
    if (count_ == 0) return END_OF_STREAM;
    return buffer_[index_++];
}

void PositionedInput::seek(std::uint64_t position) {
    if (position >= base_ && position - base_ <= count_) {
        index_ = static_cast<std::uint32_t>(position - base_);
        return;
    }
    base_ = position;
    count_ = index_ = 0;
}

void PositionedInput::preload(const void* bytes, std::uint32_t count) {
    base_ += index_;
    index_ = 0;
    count_ = 0;
    if (base_ >= end_) return;
    if (count > capacity_) count = capacity_;
    if (count > end_ - base_) count = static_cast<std::uint32_t>(end_ - base_);
    if (count != 0) std::memcpy(buffer_.get(), bytes, count);
    count_ = count;
}

}  // namespace stream
