// The capacity check every buffered stream makes when it is built.
#pragma once

#include <cstdint>

namespace stream {

// `capacity`, or a stream::Exception "zero buffer size in `owner`" when it is 0. Out of line
// and built for size: it throws, and the buffered streams' hot code is built for speed.
std::uint32_t checkedBufferCapacity(std::uint32_t capacity, const char* owner);

}  // namespace stream
