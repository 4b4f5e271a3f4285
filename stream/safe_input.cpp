// stream::SafeInput: each operation is one inner call followed by a length check.
#include "stream/safe_input.h"

#include "errors/stream_exception.h"

namespace stream {

namespace {
const char* const END_IN_READ = "unexpected end of file in stream::SafeInput::read()";
const char* const END_IN_SKIP = "unexpected end of file in stream::SafeInput::skip()";
const char* const END_IN_COPY = "unexpected end of file in stream::SafeInput::copy()";
}  // namespace

// A request for 0 bytes passes even at the end of the data, since 0 is not less than 0.
std::uint32_t SafeInput::read(void* buffer, std::uint32_t count) {
    if (inner().read(buffer, count) < count)
        generic::raise<Exception>(END_IN_READ, Exception::KIND);
    return count;
}

int SafeInput::read() {
    int byte = inner().read();
    if (byte == END_OF_STREAM) generic::raise<Exception>(END_IN_READ, Exception::KIND);
    return byte;
}

std::uint64_t SafeInput::skip(std::uint64_t count) {
    // The check follows the inner call, so bytes already skipped are not given back before the
    // throw.
    if (inner().skip(count) < count) generic::raise<Exception>(END_IN_SKIP, Exception::KIND);
    return count;
}

std::uint64_t SafeInput::copy(Output& output, std::uint64_t count) {
    std::uint64_t copied = inner().copy(output, count);
    // UNKNOWN_SIZE is the largest 64-bit value, so without the first test a finished copy of 3
    // bytes would count as short and throw.
    if (count != UNKNOWN_SIZE && copied < count)
        generic::raise<Exception>(END_IN_COPY, Exception::KIND);
    return copied;
}

}  // namespace stream
