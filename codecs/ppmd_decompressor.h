#pragma once
// PPMd variant I, revision 1 (ZIP method 98), as 7-Zip and WinZip write it: a 2-byte
// little-endian header (bits 0-3: the model order - 1; bits 4-11: the model memory in MiB - 1;
// bits 12-15: what the model does when its memory is full, 0 = restart from scratch, 1 = cut
// off the least used contexts), then the range-coded symbols. The entry ends when the size it
// is asked for has been made; a writer's end mark after it is not read.
//
// The model lives in one block of the memory the header names, as the encoder's did, since
// when and how the model is pruned depends on how that block fills. The header allows up to
// 256 MiB; this decoder refuses more than MEMORY_LIMIT_MIB (128 MiB), the most any of 7-Zip's
// compression levels asks for: a 32-bit process has 2 GiB of address space, shared with the
// extractor's own buffers and the mapped archive, and a block of 256 MiB in one piece is not
// reliably there. Allocation failure is a message, not a crash.

#include <cstdint>
#include <memory>

#include "codecs/decompressor.h"

namespace algorithm {

class PpmdDecompressor final : public Decompressor {
public:
    static constexpr const char* KIND = "PPMd";
    static constexpr const char* HEADER_MISSING = "PPMd data ends inside its header";
    static constexpr const char* BAD_ORDER = "PPMd header asks for a model order below 2";
    static constexpr const char* BAD_RESTORATION =
        "PPMd header asks for a restoration method other than restart or cut off";
    static constexpr const char* MEMORY_TOO_LARGE =
        "PPMd header asks for more than 128 MiB of model memory";
    static constexpr const char* OUT_OF_MEMORY = "not enough memory for the PPMd model";
    static constexpr const char* TRUNCATED = "PPMd data ends before the entry's size is made";
    static constexpr const char* EARLY_END = "PPMd data has its end mark before the entry's size";
    static constexpr const char* BAD_DATA = "invalid PPMd data";

    static constexpr std::uint32_t MEMORY_LIMIT_MIB = 128;
    // Both buffers are this size.
    static constexpr std::uint32_t BUFFER_SIZE = 65536;

    // Reads and writes through the two buffers given (BUFFER_SIZE bytes each; they must
    // outlive the decompressor), or through its own when they are null.
    PpmdDecompressor(std::uint8_t* inputBuffer, std::uint8_t* outputBuffer);
    ~PpmdDecompressor() override;

    using Decompressor::process;
    // Decodes one entry's data until size bytes are made; returns that number. Reads whole
    // blocks of input and writes whole blocks of output, then flushes it.
    std::uint64_t process(stream::Input& input, stream::Output& output,
                          std::uint64_t size) override;

    class Model;

private:
    std::unique_ptr<std::uint8_t[]> ownInput_;
    std::unique_ptr<std::uint8_t[]> ownOutput_;
    std::uint8_t* inputBuffer_;
    std::uint8_t* outputBuffer_;
    std::unique_ptr<Model> model_;
};

}  // namespace algorithm
