// libFuzzer target: InflateDecompressor on arbitrary bytes, differential against zlib (see
// fuzz/test_inflate_harness.h).
#include <cstddef>
#include <cstdint>

#include "fuzz/test_inflate_harness.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    inflatefuzz::runInflate(data, size);
    return 0;
}
