// Defaults of stream::Output, built on write(byte).
#include "stream/output.h"

#include "errors/stream_exception.h"
#include "stream/input.h"

namespace stream {

namespace {
// Block writes, fills and copies are all reduced to write(byte), so a derived output that supplies
// only that and tell() gets the rest. resize() compares the new size with size(), which is the
// position here, and grows the stream through fill().
const char* const CANNOT_TRUNCATE = "default stream::Output::resize() cannot truncate its stream";
}  // namespace

void Output::write(const void* buffer, std::uint32_t count) {
    if (buffer == nullptr) return;
    const auto* bytes = static_cast<const std::uint8_t*>(buffer);
    for (std::uint32_t i = 0; i < count; ++i) write(bytes[i]);
}

void Output::fill(std::uint64_t count, std::uint8_t byte) {
    for (; count > 0; --count) write(byte);
}

std::uint64_t Output::copy(Input& input, std::uint64_t count) {
    if (count == UNKNOWN_SIZE) count = input.size();
    std::uint64_t copied = 0;
    // count is only an upper limit: an input that is already partly read ends the loop early
    // through END_OF_STREAM.
    for (; count > 0; --count) {
        int byte = input.read();
        if (byte == END_OF_STREAM) break;
        write(static_cast<std::uint8_t>(byte));
        ++copied;
    }
    flush();
    return copied;
}

std::uint64_t Output::size() {
    return tell();
}

void Output::resize(std::uint64_t newSize) {
    std::uint64_t current = size();
    if (newSize < current) generic::raise<Exception>(CANNOT_TRUNCATE, Exception::KIND);
    // Growing from position 3 to 10 writes seven zero bytes; an equal size writes nothing.
    if (newSize > current) fill(newSize - current, 0);
}

void Output::flush() {}

void Output::close() {}

}  // namespace stream
