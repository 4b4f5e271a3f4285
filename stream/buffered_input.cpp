// Refill and block operations of stream::BufferedInput.
#include "stream/buffered_input.h"

#include <algorithm>
#include <cstring>

#include "stream/buffer_capacity.h"

namespace stream {

namespace {

const char* const OWNER = "stream::BufferedInput";

}  // namespace

// The stub's libraries are built for size; this file is built for speed. It throws nothing
// itself (the capacity check is built for size): under link-time optimisation GNU ld for PE
// cannot merge the exception family's vtables of code built at two levels.
#ifdef ZIPSFX_BUILT_FOR_SIZE
#pragma GCC optimize("O2")
#endif

BufferedInput::BufferedInput(Input& inner, std::uint32_t capacity)
    : InputFilter(inner),
      owned_(new std::uint8_t[checkedBufferCapacity(capacity, OWNER)]),
      buffer_(owned_.get()),
      capacity_(capacity) {}

BufferedInput::BufferedInput(Input& inner, std::uint8_t* storage, std::uint32_t capacity)
    : InputFilter(inner), buffer_(storage), capacity_(checkedBufferCapacity(capacity, OWNER)) {}

void BufferedInput::refill() {
    std::uint32_t unread = count_ - index_;
    if (unread > 0 && index_ > 0) std::memmove(buffer_, buffer_ + index_, unread);
    count_ = unread;
    base_ += index_;
    index_ = 0;
    count_ += inner().read(buffer_ + count_, capacity_ - count_);
}

int BufferedInput::readAfterRefill() {
    refill();
    if (index_ >= count_) return END_OF_STREAM;
    return buffer_[index_++];
}

std::uint32_t BufferedInput::read(void* buffer, std::uint32_t count) {
    std::uint32_t available = count_ - index_;
    if (available == 0 && count >= capacity_) {
        // A large read into an empty buffer goes straight to the inner input.
        std::uint32_t delivered = inner().read(buffer, count);
        base_ += delivered;
        return delivered;
    }
    if (available < count) {
        refill();
        available = count_ - index_;
        if (available == 0) return 0;
    }
    std::uint32_t taken = std::min(available, count);
    if (taken > 0) std::memcpy(buffer, buffer_ + index_, taken);
    index_ += taken;
    return taken;
}

std::uint64_t BufferedInput::skip(std::uint64_t count) {
    // Consumes whole runs of the buffer at a time; the inner reads are the same as those of
    // skipping byte by byte through read().
    std::uint64_t skipped = 0;
    while (skipped < count) {
        if (index_ >= count_) {
            refill();
            if (index_ >= count_) break;
        }
        std::uint64_t run = std::min<std::uint64_t>(count_ - index_, count - skipped);
        index_ += static_cast<std::uint32_t>(run);
        skipped += run;
    }
    return skipped;
}

// The filter's forwarding would pass the buffer by; the plain byte loop reads through it.
std::uint64_t BufferedInput::copy(Output& output, std::uint64_t count) {
    return Input::copy(output, count);
}

void BufferedInput::reset(std::uint64_t position) {
    count_ = 0;
    index_ = 0;
    base_ = position;
}

}  // namespace stream
