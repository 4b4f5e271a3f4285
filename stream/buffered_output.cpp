// Drain and block operations of stream::BufferedOutput.
#include "stream/buffered_output.h"

#include <cstring>

#include "stream/buffer_capacity.h"

namespace stream {

namespace {

const char* const OWNER = "stream::BufferedOutput";

}  // namespace

// The stub's libraries are built for size; this file is built for speed. It throws nothing
// itself (the capacity check is built for size): under link-time optimisation GNU ld for PE
// cannot merge the exception family's vtables of code built at two levels.
#ifdef ZIPSFX_BUILT_FOR_SIZE
#pragma GCC optimize("O2")
#endif

BufferedOutput::BufferedOutput(Output& inner, std::uint32_t capacity)
    : OutputFilter(inner),
      owned_(new std::uint8_t[checkedBufferCapacity(capacity, OWNER)]),
      buffer_(owned_.get()),
      capacity_(capacity),
      drained_(inner.tell()) {}

BufferedOutput::BufferedOutput(Output& inner, std::uint8_t* storage, std::uint32_t capacity)
    : OutputFilter(inner),
      buffer_(storage),
      capacity_(checkedBufferCapacity(capacity, OWNER)),
      drained_(inner.tell()) {}

BufferedOutput::~BufferedOutput() {
    try {
        flush();
    } catch (...) {
        // A destructor must not throw; writers that need to see this failure flush first.
    }
}

void BufferedOutput::drain() {
    if (count_ == 0) return;
    inner().write(buffer_, count_);
    drained_ += count_;
    count_ = 0;
}

void BufferedOutput::write(const void* buffer, std::uint32_t count) {
    if (count >= capacity_) {
        drain();
        inner().write(buffer, count);
        drained_ += count;
    } else if (count > 0) {
        if (count > capacity_ - count_) drain();
        std::memcpy(buffer_ + count_, buffer, count);
        count_ += count;
    }
}

void BufferedOutput::fill(std::uint64_t count, std::uint8_t byte) {
    for (; count > 0; --count) write(byte);
}

// The filter's forwarding would pass the buffer by; the plain byte loop writes through it.
std::uint64_t BufferedOutput::copy(Input& input, std::uint64_t count) {
    return Output::copy(input, count);
}

void BufferedOutput::flush() {
    drain();
    inner().flush();
}

}  // namespace stream
