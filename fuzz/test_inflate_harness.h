#pragma once
// What the Inflate fuzz targets run, shared with the unit test that replays their seeds and
// the inputs they once failed on (fuzz/regressions/). A finding ends the process: a crash or
// sanitizer report, an exception outside the decoder's own refusals, or a disagreement with
// zlib on a stream that zlib accepts.
//
//   runInflate:        the input is a raw Deflate stream for InflateDecompressor; where zlib
//                      decodes it to its end, Inflate must give the same bytes. Decoded again
//                      from an input that delivers a few bytes per read, and by a plain
//                      byte-at-a-time decoder of the block format, every stream must give the
//                      same bytes and end the same way.
//   runDeflateDecoder: the first byte chooses the progress report that answers "stop"
//                      (0: none, k: the k-th), the rest is the stream, decoded through the
//                      whole frame of the decoder the method table builds for Deflate; the CRC-32
//                      and the running count must match what was written, or stay as they were
//                      after a failure.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "codecs/decoder_buffers.h"
#include "codecs/inflate_decompressor.h"
#include "codecs/method_decoder.h"
#include "codecs/method_table.h"
#include "engine/engine.h"
#include "errors/algorithm_exception.h"
#include "errors/corvalt5_exception.h"
#include "stream/memory_input.h"
#include "stream/memory_output.h"
#include "tests/support/test_reference_inflate.h"
#include "tests/support/test_streams.h"
#include "tests/support/test_zlib.h"
#include "zip/zip_format.h"

namespace inflatefuzz {

[[noreturn]] inline void finding(const char* what) {
    std::fprintf(stderr, "inflate fuzz finding: %s\n", what);
    std::abort();
}

using testzlib::zlibInflate;

struct Outcome {
    std::string bytes;
    std::string error;  // the refusal's message; empty when the stream decoded
};

inline Outcome inflate(const std::string& compressed, std::uint32_t piece) {
    stream::fakes::ScriptedInput input(compressed, piece);
    stream::MemoryOutput output;
    algorithm::InflateDecompressor inflater;
    Outcome outcome;
    try {
        if (inflater.process(input, output) != output.bytes().size()) finding("wrong count");
    } catch (const algorithm::Exception& e) {
        outcome.error = e.message();
        if (outcome.error.empty()) finding("refusal without a message");
    }
    outcome.bytes = output.bytes();
    return outcome;
}

inline void runInflate(const std::uint8_t* data, std::size_t size) {
    const std::string compressed(reinterpret_cast<const char*>(data), size);
    const Outcome whole = inflate(compressed, 0);
    const Outcome pieces = inflate(compressed, 7);
    if (pieces.error != whole.error || pieces.bytes != whole.bytes) {
        finding("the outcome depends on how the input arrives");
    }
    const algorithm::testing::ReferenceResult plain =
        algorithm::testing::ReferenceInflate().run(compressed);
    if (plain.error != whole.error || plain.output != whole.bytes) {
        finding("the outcome differs from the plain decoder's");
    }
    std::string expected;
    if (zlibInflate(compressed, expected)) {
        if (!whole.error.empty()) finding("refused a stream zlib decodes");
        if (whole.bytes != expected) finding("bytes differ from zlib's");
    }
}

// Counts the reports down; answers "stop" at the one that brings the count to 0.
inline bool countDown(std::uint32_t, void* userData) {
    int& left = *static_cast<int*>(userData);
    return --left != 0;
}

inline void runDeflateDecoder(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return;
    static engine5::Engine engine;
    static int reportsLeft = 0;
    static const bool connected = (engine.progress.connect(countDown, &reportsLeft), true);
    (void)connected;
    reportsLeft = data[0];  // 0 never reaches 0 again: no stop
    const std::string compressed(reinterpret_cast<const char*>(data + 1), size - 1);

    constexpr std::uint64_t START = 0xFFFF0000u;
    constexpr std::uint32_t UNSET = 0x5A5A5A5A;
    stream::MemoryInput input(compressed);
    stream::MemoryOutput output;
    // As the reader builds it, from the method table, borrowing buffers kept from one input
    // to the next as the reader keeps them from one entry to the next.
    static algorithm::DecoderBuffers buffers;
    const algorithm::Method* deflate = algorithm::decodableMethod(format::zip::METHOD_DEFLATED);
    if (deflate == nullptr) finding("no Deflate in the method table");
    const std::unique_ptr<algorithm::MethodDecoder> made =
        deflate->createDecoder(engine, deflate->number, 0, buffers);
    algorithm::MethodDecoder& decoder = *made;
    decoder.progressPosition.set(START);
    decoder.crc.set(UNSET);
    bool completed = false;
    try {
        decoder.process(input, output);
        completed = true;
    } catch (const algorithm::Exception&) {
    } catch (const corvalt5::exception::Evacuation& e) {
        if (!e.message().empty()) finding("stop with a message");
    }
    const std::string& written = output.bytes();
    if (!completed) {
        if (decoder.crc.read() != UNSET || decoder.progressPosition.read() != START) {
            finding("counters changed by a failed entry");
        }
        return;
    }
    const std::uint32_t crc = static_cast<std::uint32_t>(crc32(
        0, reinterpret_cast<const Bytef*>(written.data()), static_cast<uInt>(written.size())));
    if (decoder.crc.read() != crc) finding("CRC-32 differs from the bytes written");
    if (decoder.progressPosition.read() != START + written.size()) finding("wrong count");
}

}  // namespace inflatefuzz
