#pragma once
// The Zstandard decompressor on arbitrary bytes, for its fuzz target (fuzz/zstd_fuzzer.cpp)
// and the replay of the inputs kept under fuzz/regressions/zstd (codecs/zstd_fuzz_regression_
// test.cpp). An input must end in the bytes it decodes to or the decoder's own refusal, never
// a crash, a hang or an allocation beyond the window limit's (the sanitizers' RSS limit
// catches one). The output is kept up to 4 MiB, then only counted; the decoded bytes are
// returned when they were all kept, so that the target can compare them with libzstd's.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "codecs/zstd_decompressor.h"
#include "errors/algorithm_exception.h"
#include "stream/memory_input.h"
#include "stream/output.h"

namespace zstdfuzz {

class KeepingOutput final : public stream::Output {
public:
    static constexpr std::size_t KEPT = 4u << 20;
    using Output::write;
    void write(const void* buffer, std::uint32_t count) override {
        if (bytes.size() + count <= KEPT) bytes.append(static_cast<const char*>(buffer), count);
        total += count;
    }
    void write(std::uint8_t byte) override { write(&byte, 1); }
    std::uint64_t tell() override { return total; }

    std::string bytes;
    std::uint64_t total = 0;
};

// Runs the decoder over data; the decoded bytes when it succeeded and all were kept.
inline std::optional<std::string> runZstd(const std::uint8_t* data, std::size_t size) {
    stream::MemoryInput input(data, size);
    KeepingOutput output;
    algorithm::ZstdDecompressor decompressor;
    try {
        const std::uint64_t written = decompressor.process(input, output, size);
        if (written != output.total) __builtin_trap();
    } catch (const algorithm::Exception&) {
        return std::nullopt;
    }
    if (output.total != output.bytes.size()) return std::nullopt;
    return output.bytes;
}

}  // namespace zstdfuzz
