// libFuzzer target: the PPMd decompressor on arbitrary streams. The first four bytes are the
// size to make (little-endian, at most 1 MiB, so that one input stays quick), the rest the
// entry's data: the 2-byte header and the range-coded symbols. It must end in the size's
// bytes or the decoder's own refusal, never a crash, a hang, or a read or write outside the
// model's memory.

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "codecs/ppmd_decompressor.h"
#include "errors/algorithm_exception.h"
#include "stream/memory_input.h"
#include "stream/output.h"

namespace {

// Counts what it is given and keeps nothing.
class CountingOutput final : public stream::Output {
public:
    using Output::write;
    void write(std::uint8_t) override { ++count; }
    void write(const void*, std::uint32_t n) override { count += n; }
    std::uint64_t tell() override { return count; }
    std::uint64_t count = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 4) return 0;
    const std::uint32_t wanted =
        (data[0] | data[1] << 8 | data[2] << 16 | static_cast<std::uint32_t>(data[3]) << 24) &
        0xFFFFF;
    stream::MemoryInput input(data + 4, size - 4);
    CountingOutput output;
    algorithm::PpmdDecompressor decompressor(nullptr, nullptr);
    try {
        if (decompressor.process(input, output, wanted) != wanted) std::abort();
        if (output.count != wanted) std::abort();
    } catch (const algorithm::Exception&) {
        if (output.count > wanted) std::abort();
    }
    return 0;
}
