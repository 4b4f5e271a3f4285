#pragma once
// The LZMA and xz fuzz targets' common frame: the method's decoder, built from the method
// table as the reader builds it, on the input's data with the entry fields the input chooses,
// its input cut at the data's end and its output at the declared size, as the reader does.
// Input layout: byte 0 the general purpose flags (bit 1 end marker, bit 3 data descriptor),
// bytes 1-3 the uncompressed size (little-endian), the rest the entry's data. The decoder must
// end in a clean result or its own refusal; its CRC and count must then match what it wrote.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "codecs/crc32.h"
#include "codecs/decoder_buffers.h"
#include "codecs/method_table.h"
#include "engine/engine.h"
#include "errors/corvalt5_exception.h"
#include "stream/limited_input.h"
#include "stream/memory_input.h"
#include "stream/output.h"

namespace lzmafuzz {

[[noreturn]] inline void finding(const char* what) {
    std::fprintf(stderr, "lzma fuzz finding: %s\n", what);
    std::abort();
}

// Takes the bytes into a CRC-32 and refuses more than the declared size, as the reader's
// output does.
class DeclaredOutput final : public stream::Output {
public:
    explicit DeclaredOutput(std::uint64_t declared) : left_(declared) {}
    void write(const void* buffer, std::uint32_t count) override {
        if (count > left_) generic::raise<corvalt5::exception::BadData>("more than declared");
        left_ -= count;
        written += count;
        crc.update(static_cast<const std::uint8_t*>(buffer), count);
    }
    void write(std::uint8_t byte) override { write(&byte, 1); }
    std::uint64_t tell() override { return written; }

    std::uint64_t written = 0;
    algorithm::Crc32 crc{0xFFFFFFFF};

private:
    std::uint64_t left_;
};

inline void run(std::uint16_t method, const std::uint8_t* data, std::size_t size) {
    if (size < 4) return;
    static engine5::Engine engine;
    static algorithm::DecoderBuffers buffers;
    const std::uint16_t flags =
        data[0] & (format::zip::FLAG_LZMA_END_MARKER | format::zip::FLAG_DATA_DESCRIPTOR);
    const std::uint64_t declared = data[1] | data[2] << 8 | data[3] << 16;
    const std::string bytes(reinterpret_cast<const char*>(data + 4), size - 4);
    stream::MemoryInput memory(bytes);
    stream::LimitedInput input(memory, bytes.size());
    DeclaredOutput output(declared);
    const algorithm::Method* row = algorithm::decodableMethod(method);
    if (row == nullptr) finding("no decoder in the method table");
    const std::unique_ptr<algorithm::MethodDecoder> decoder =
        row->createDecoder(engine, method, flags, buffers);
    decoder->outputSize.set(declared);
    try {
        decoder->process(input, output);
    } catch (const corvalt5::exception::BadData&) {
        return;
    } catch (const corvalt5::exception::UnsupportedMethod&) {
        return;
    }
    if (decoder->crc.read() != ~output.crc.value.read()) finding("CRC-32 differs from the bytes");
    if (decoder->progressPosition.read() != output.written) finding("wrong count");
}

}  // namespace lzmafuzz
