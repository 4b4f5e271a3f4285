// Block reads of stream::LimitedInput.
#include "stream/limited_input.h"

#include <algorithm>

namespace stream {

std::uint32_t LimitedInput::read(void* buffer, std::uint32_t count) {
    std::uint64_t left = limit - taken;
    std::uint32_t request = static_cast<std::uint32_t>(std::min<std::uint64_t>(count, left));
    if (request == 0) return 0;
    taken += request;
    return inner().read(buffer, request);
}

}  // namespace stream
