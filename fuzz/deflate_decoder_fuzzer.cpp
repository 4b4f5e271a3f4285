// libFuzzer target: the whole DeflateDecoder frame with a progress handler that answers
// "stop" at a report the input chooses (see fuzz/test_inflate_harness.h).
#include <cstddef>
#include <cstdint>

#include "fuzz/test_inflate_harness.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    inflatefuzz::runDeflateDecoder(data, size);
    return 0;
}
