// The buffered streams' capacity check.
#include "stream/buffer_capacity.h"

#include <string>

#include "errors/stream_exception.h"

namespace stream {

// Passes a nonzero capacity straight through, so a constructor can check it inside its initializer
// list before allocating.
std::uint32_t checkedBufferCapacity(std::uint32_t capacity, const char* owner) {
    if (capacity == 0)
        generic::raise<Exception>(std::string("zero buffer size in ") + owner, Exception::KIND);
    return capacity;
}

}  // namespace stream
