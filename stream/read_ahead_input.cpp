// Refills, block reads and seeks of stream::ReadAheadInput.
#include "stream/read_ahead_input.h"

#include <algorithm>
#include <cstring>

#include "stream/buffer_capacity.h"
#include "stream/input.h"

namespace stream {

namespace {

const char* const OWNER = "stream::ReadAheadInput";

}  // namespace

// Built for speed in the stub as well, throwing nothing itself (see buffered_input.cpp).
#ifdef ZIPSFX_BUILT_FOR_SIZE
#pragma GCC optimize("O2")
#endif

ReadAheadInput::ReadAheadInput(SeekableInput& inner, std::uint32_t capacity)
    : inner_(inner),
      buffer_(new std::uint8_t[checkedBufferCapacity(capacity, OWNER)]),
      capacity_(capacity),
      base_(inner.tell()),
      innerAt_(base_),
      fill_(capacity) {}

std::uint32_t ReadAheadInput::readInner(std::uint8_t* buffer, std::uint32_t count) {
    if (innerAt_ != base_) {
        inner_.seek(base_);
        innerAt_ = base_;
    }
    const std::uint32_t done = readFully(inner_, buffer, count);
    innerAt_ += done;
    return done;
}

void ReadAheadInput::refill() {
    const bool inSequence = innerAt_ == base_ + count_;
    base_ += count_;
    count_ = 0;
    index_ = 0;
    count_ = readInner(buffer_.get(), inSequence ? capacity_ : fill_);
}

int ReadAheadInput::readAfterRefill() {
    refill();
    if (index_ >= count_) return END_OF_STREAM;
    return buffer_[index_++];
}

std::uint32_t ReadAheadInput::read(void* buffer, std::uint32_t count) {
    auto* bytes = static_cast<std::uint8_t*>(buffer);
    std::uint32_t delivered = 0;
    while (delivered < count) {
        if (index_ == count_) {
            const std::uint32_t wanted = count - delivered;
            if (wanted >= capacity_ / 2) {
                // A large read goes straight to the caller's buffer, past ours. Half the
                // capacity is large: a copy loop whose blocks are as large as the buffer,
                // started in the middle of it, then reads every block straight from the
                // second on instead of copying all of them once more.
                base_ += count_;
                count_ = 0;
                index_ = 0;
                const std::uint32_t got = readInner(bytes + delivered, wanted);
                base_ += got;
                return delivered + got;
            }
            refill();
            if (count_ == 0) break;
        }
        const std::uint32_t taken = std::min(count_ - index_, count - delivered);
        std::memcpy(bytes + delivered, buffer_.get() + index_, taken);
        index_ += taken;
        delivered += taken;
    }
    return delivered;
}

std::uint64_t ReadAheadInput::skip(std::uint64_t count) {
    std::uint64_t skipped = 0;
    while (skipped < count) {
        if (index_ == count_) {
            refill();
            if (count_ == 0) break;
        }
        const std::uint64_t run = std::min<std::uint64_t>(count_ - index_, count - skipped);
        index_ += static_cast<std::uint32_t>(run);
        skipped += run;
    }
    return skipped;
}

void ReadAheadInput::preload(const void* bytes, std::uint32_t count) {
    base_ += index_;
    index_ = 0;
    count_ = std::min(count, capacity_);
    std::memcpy(buffer_.get(), bytes, count_);
}

void ReadAheadInput::seek(std::uint64_t position) {
    if (position >= base_ && position - base_ <= count_) {
        index_ = static_cast<std::uint32_t>(position - base_);
        return;
    }
    const std::uint64_t end = base_ + count_;
    if (position > end && position - end < capacity_) {
        fill_ = std::min(capacity_, fill_ * 2);
    } else {
        fill_ = std::min(capacity_, FIRST_FILL);
    }
    // The inner seek waits for the next refill: a seek followed by another costs nothing.
    base_ = position;
    count_ = 0;
    index_ = 0;
}

}  // namespace stream
