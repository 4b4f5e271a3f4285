// Seeking a stream::BufferedSeekableInput.
#include "stream/buffered_seekable_input.h"

namespace stream {

void BufferedSeekableInput::seek(std::uint64_t position) {
    buffered_.reset(position);
    inner().seek(position);
    buffered_.refill();
}

}  // namespace stream
