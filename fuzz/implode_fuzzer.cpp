// libFuzzer target: Implode on arbitrary streams, sizes and flags (see the harness for the
// input's layout). It must end in a clean result or the decoder's own refusal, never a crash,
// a hang or memory beyond the decoder's fixed arrays.

#include <cstddef>
#include <cstdint>

#include "fuzz/test_legacy_harness.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    legacyfuzz::runImplode(data, size);
    return 0;
}
