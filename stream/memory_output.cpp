// Block operations of stream::MemoryOutput.
#include "stream/memory_output.h"

namespace stream {

void MemoryOutput::write(const void* buffer, std::uint32_t count) {
    // A null block adds nothing whatever its count, since append() needs real memory to copy from.
    if (buffer == nullptr) return;
    bytes_.append(static_cast<const char*>(buffer), count);
}

void MemoryOutput::fill(std::uint64_t count, std::uint8_t byte) {
    bytes_.append(count, static_cast<char>(byte));
}

}  // namespace stream
