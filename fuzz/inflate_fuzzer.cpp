// libFuzzer target: InflateDecompressor on arbitrary bytes, differential against zlib (see
// codecs/inflate_fuzz_harness.h).
#include <cstddef>
#include <cstdint>

#include "codecs/inflate_fuzz_harness.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    inflatefuzz::runInflate(data, size);
    return 0;
}
