// The copy loop of the stored method.
#include "codecs/copy_decompressor.h"

#include <algorithm>

#include "stream/stream.h"

namespace algorithm {

std::uint64_t CopyDecompressor::process(stream::Input& input, stream::Output& output,
                                        std::uint64_t size) {
    if (!buffer_) buffer_.reset(new std::uint8_t[capacity_]);
    std::uint64_t total = 0;
    if (size == stream::UNKNOWN_SIZE) {
        for (;;) {
            const std::uint32_t n = input.read(buffer_.get(), capacity_);
            if (n == 0) break;
            output.write(buffer_.get(), n);
            total += n;
        }
    } else {
        // A block read may come back short before the end of its input (a buffered input
        // refills once per call), so only a read that delivers nothing ends the copy early.
        std::uint32_t n;
        do {
            const std::uint32_t request =
                static_cast<std::uint32_t>(std::min<std::uint64_t>(size, capacity_));
            n = input.read(buffer_.get(), request);
            output.write(buffer_.get(), n);
            total += n;
            size -= n;
        } while (n != 0 && size != 0);
    }
    output.flush();
    return total;
}

}  // namespace algorithm
