// Byte-by-byte defaults of stream::Input.
#include "stream/input.h"

#include "stream/output.h"

namespace stream {

std::uint32_t Input::read(void* buffer, std::uint32_t count) {
    auto* bytes = static_cast<std::uint8_t*>(buffer);
    std::uint32_t stored = 0;
    while (stored < count) {
        int byte = read();
        if (byte == END_OF_STREAM) break;
        bytes[stored++] = static_cast<std::uint8_t>(byte);
    }
    return stored;
}

std::uint32_t readFully(Input& input, void* buffer, std::uint32_t count) {
    auto* bytes = static_cast<std::uint8_t*>(buffer);
    std::uint32_t done = 0;
    while (done < count) {
        // A short read is not taken as the end; a read of 0 is. If 10 bytes are asked for and 6
        // arrive, the next call asks for 4 at bytes + 6.
        const std::uint32_t got = input.read(bytes + done, count - done);
        if (got == 0) break;
        done += got;
    }
    return done;
}

// The count is tested before each read, so reaching it consumes no extra byte.
std::uint64_t Input::skip(std::uint64_t count) {
    std::uint64_t skipped = 0;
    while (skipped < count && read() != END_OF_STREAM) ++skipped;
    return skipped;
}

std::uint64_t Input::copy(Output& output, std::uint64_t count) {
    // Without a known size the difference stays huge, so the copy runs to the end.
    if (count == UNKNOWN_SIZE) count = size() - tell();
    std::uint64_t copied = 0;
    for (; count > 0; --count) {
        int byte = read();
        if (byte == END_OF_STREAM) break;
        output.write(static_cast<std::uint8_t>(byte));
        ++copied;
    }
    // The flush also runs when nothing was copied, but not when a read or write throws.
    output.flush();
    return copied;
}

std::uint64_t Input::size() {
    return UNKNOWN_SIZE;
}

void Input::close() {}

}  // namespace stream
