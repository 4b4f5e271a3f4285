// libFuzzer target: the Zstandard decompressor on arbitrary bytes (see fuzz/test_zstd_harness.h),
// differential against libzstd: where both decode the input, they make the same bytes.
#include <zstd.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "fuzz/test_zstd_harness.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::optional<std::string> ours = zstdfuzz::runZstd(data, size);
    if (!ours) return 0;
    // One byte more than ours, so that libzstd's making more shows as its own success.
    std::string theirs(ours->size() + 1, '\0');
    const std::size_t made = ZSTD_decompress(theirs.data(), theirs.size(), data, size);
    if (ZSTD_isError(made)) return 0;  // libzstd refuses what this decoder takes
    if (made != ours->size() || std::memcmp(theirs.data(), ours->data(), made) != 0)
        __builtin_trap();
    return 0;
}
