// libFuzzer target: the LZMA method's decoder on arbitrary data, flags and sizes (see
// fuzz/test_lzma_harness.h for the input's layout).
#include <cstddef>
#include <cstdint>

#include "fuzz/test_lzma_harness.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    lzmafuzz::run(format::zip::METHOD_LZMA, data, size);
    return 0;
}
