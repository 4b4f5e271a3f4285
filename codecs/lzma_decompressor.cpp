// The ZIP form of LZMA over the SDK's decoder.
#include "codecs/lzma_decompressor.h"

#include "codecs/chunk_input.h"
#include "errors/corvalt5_exception.h"
#include "stream/stream.h"

namespace algorithm {

namespace {

// Version (2), properties' size (2), properties (5).
constexpr std::size_t HEADER_SIZE = 9;
constexpr unsigned PROPERTIES_SIZE = 5;

[[noreturn]] void fail(const char* message) {
    generic::raise<corvalt5::exception::BadData>(message);
}

}  // namespace

std::uint64_t LzmaDecompressor::process(stream::Input& input, stream::Output& output,
                                        std::uint64_t size) {
    ChunkInput source(input);
    if (!source.need(HEADER_SIZE)) fail(TRUNCATED);
    const std::uint8_t* header = source.data();
    if ((header[2] | header[3] << 8) != PROPERTIES_SIZE || header[4] >= LzmaCore::PROPERTIES_END)
        fail(BAD_PROPERTIES);
    const std::uint32_t dictionary =
        header[5] | header[6] << 8 | header[7] << 16 | static_cast<std::uint32_t>(header[8]) << 24;
    const bool known = size != stream::UNKNOWN_SIZE;
    // With the marker, room for one byte beyond the size: the coder then either reads the
    // marker where the size ends or makes that byte, which shows the data going on.
    const std::uint64_t most = !known ? stream::UNKNOWN_SIZE : endMarker_ ? size + 1 : size;
    core_.prepare(header[4], dictionary, most);
    source.consume(HEADER_SIZE);

    std::uint64_t total = 0;
    for (;;) {
        if (!endMarker_ && total == size) break;
        const std::uint64_t wanted = known ? most - total : stream::UNKNOWN_SIZE;
        const LzmaCore::Step step = core_.decode(source.data(), source.available(), wanted, false);
        source.consume(step.consumed);
        if (step.produced != 0) {
            if (known && step.produced > size - total) fail(GOES_ON);
            output.write(core_.output(), static_cast<std::uint32_t>(step.produced));
            total += step.produced;
        }
        if (step.status == LzmaCore::Status::MARK) {
            if (known && total != size) fail(ENDS_EARLY);
            if (!endMarker_) break;
            if (source.fill()) fail(AFTER_MARKER);
            break;
        }
        if (step.produced == 0 && step.consumed == 0 && !source.need(source.available() + 1))
            fail(known && total == size ? MARKER_MISSING : TRUNCATED);
    }
    output.flush();
    return total;
}

}  // namespace algorithm
