// Inflate and CRC-32 against their peers, in memory: the raw Deflate streams of every entry
// of one archive (full-zip6.zip of the benchmark data by default) decoded through the whole
// DeflateDecoder frame with its CRC-32 (a decoder per entry borrowing one set of buffers, as
// the reader runs it), through zlib's inflate + crc32 (one stream reset per entry), and through
// libdeflate; and CRC-32 alone over 100 MiB. No files are written. The Windows build runs it
// under Wine through bench/tiny_benchmark.h, against zlib built for i686 and without libdeflate
// (Debian has none for Windows).
//
// The archive: $ZIPSFX_BENCH_ARCHIVE, or $ZIPSFX_BENCH_DATA/archives/full-zip6.zip.
#ifdef ZIPSFX_BENCH_LIBDEFLATE
#include <libdeflate.h>
#endif
#include <zlib.h>

#include <cstdint>
#include <cstdlib>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#ifdef ZIPSFX_TINY_BENCHMARK
#include "bench/tiny_benchmark.h"
#else
#include <benchmark/benchmark.h>
#endif

#include "codecs/crc.h"
#include "codecs/crc32.h"
#include "codecs/decoder_buffers.h"
#include "codecs/method_decoder.h"
#include "engine/engine.h"
#include "stream/discarding_output.h"
#include "stream/memory_input.h"
#include "stream/output.h"
#include "tests/support/test_corpus_entries.h"

namespace {

// The Deflate entries of the archive with their total size, which the throughput is based on, and
// the largest single size, which sets the buffer for libdeflate.
struct Streams {
    std::vector<testcorpus::Entry> entries;
    std::uint64_t uncompressed = 0;
    std::uint64_t largest = 0;
};

// Loads the archive on the first call and keeps it for the life of the program, so the decoding
// benchmarks share the same data. Each calls this before its timed loop, which keeps reading the
// file out of the measurement. If loading throws, the static stays uninitialized and the next call
// tries again.
const Streams& streams() {
    static const Streams loaded = [] {
        std::string archive;
        // The variable naming one archive wins over the data folder when both are set.
        if (const char* path = std::getenv("ZIPSFX_BENCH_ARCHIVE")) {
            archive = path;
        } else if (const char* data = std::getenv("ZIPSFX_BENCH_DATA")) {
            archive = std::string(data) + "/archives/full-zip6.zip";
        } else {
            throw std::runtime_error("set ZIPSFX_BENCH_DATA or ZIPSFX_BENCH_ARCHIVE");
        }
        Streams s;
        for (testcorpus::Entry& e : testcorpus::entriesOf(archive)) {
            // Method 8 is Deflate in the ZIP format. Stored or otherwise packed entries would not
            // decode as raw Deflate.
            if (e.method != 8) continue;
            s.uncompressed += e.uncompressedSize;
            s.largest = std::max<std::uint64_t>(s.largest, e.uncompressedSize);
            // Comes last in the loop because the move empties e, whose sizes are read above.
            s.entries.push_back(std::move(e));
        }
        if (s.entries.empty()) throw std::runtime_error("no Deflate entries in " + archive);
        return s;
    }();
    return loaded;
}

using stream::DiscardingOutput;

// Throughput counts uncompressed bytes over all iterations. The low 16 bits of the check value go
// out as a counter, so the computed CRCs are used; for example 0x12345678 is reported as 0x5678,
// or 22136.
void report(benchmark::State& state, std::uint64_t bytesPerIteration, std::uint64_t check) {
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytesPerIteration));
    state.counters["check"] = static_cast<double>(check & 0xFFFF);
}

void DeflateDecoderFrame(benchmark::State& state) {
    const Streams& s = streams();
    // The engine and the buffers live outside the loop, so their construction is not timed, while
    // a decoder is constructed for each entry.
    engine5::Engine engine;
    algorithm::DecoderBuffers buffers;
    std::uint64_t check = 0;
    for (auto _ : state) {
        for (const testcorpus::Entry& e : s.entries) {
            stream::MemoryInput input(e.compressed);
            DiscardingOutput output(DiscardingOutput::Reading::Nothing);
            algorithm::DeflateDecoder decoder(engine, buffers);
            decoder.outputSize.set(e.uncompressedSize);
            decoder.process(input, output);
            // SkipWithError marks the run as failed but does not leave the loop over the entries,
            // so the rest of them are still decoded.
            if (decoder.crc.read() != e.crc) state.SkipWithError("CRC mismatch");
            check += decoder.crc.read();
        }
    }
    report(state, s.uncompressed, check);
}

void ZlibInflateCrc(benchmark::State& state) {
    const Streams& s = streams();
    std::vector<Bytef> buffer(65536);
    std::uint64_t check = 0;
    z_stream z{};
    // Negative window bits select raw Deflate with a 32 KiB window and no zlib header or trailer,
    // which is how ZIP stores it. zlib then computes no checksum itself, so the CRC is taken
    // below.
    inflateInit2(&z, -15);
    for (auto _ : state) {
        for (const testcorpus::Entry& e : s.entries) {
            // Starts a new stream but keeps zlib's allocated state, so allocation is paid once and
            // not per entry.
            inflateReset(&z);
            // next_in is not const in zlib's default declaration; inflate only reads through it.
            z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(e.compressed.data()));
            z.avail_in = static_cast<uInt>(e.compressed.size());
            uLong crc = crc32(0, nullptr, 0);
            int status;
            // Each pass fills the 64 KiB buffer again: 150000 bytes come out as 65536, 65536 and
            // 18928. Z_OK means there is more to do. A truncated stream ends in Z_BUF_ERROR once
            // no progress is possible, which stops the loop and counts as a failure.
            do {
                z.next_out = buffer.data();
                z.avail_out = static_cast<uInt>(buffer.size());
                status = inflate(&z, Z_NO_FLUSH);
                crc = crc32(crc, buffer.data(), static_cast<uInt>(buffer.size() - z.avail_out));
            } while (status == Z_OK);
            if (status != Z_STREAM_END || crc != e.crc) state.SkipWithError("zlib failed");
            check += crc;
        }
    }
    inflateEnd(&z);
    report(state, s.uncompressed, check);
}

#ifdef ZIPSFX_BENCH_LIBDEFLATE
void LibdeflateCrc(benchmark::State& state) {
    const Streams& s = streams();
    // libdeflate decodes an entry in one call, so the buffer must hold the largest entry whole.
    // The extra byte keeps it from being empty when every entry has size zero.
    std::vector<std::uint8_t> buffer(s.largest + 1);
    libdeflate_decompressor* d = libdeflate_alloc_decompressor();
    std::uint64_t check = 0;
    for (auto _ : state) {
        for (const testcorpus::Entry& e : s.entries) {
            // Passing a place for the size allows output shorter than the buffer; without it
            // libdeflate requires the output to fill the buffer exactly.
            std::size_t produced = 0;
            if (libdeflate_deflate_decompress(d, e.compressed.data(), e.compressed.size(),
                                              buffer.data(), buffer.size(),
                                              &produced) != LIBDEFLATE_SUCCESS) {
                state.SkipWithError("libdeflate failed");
            }
            const std::uint32_t crc = libdeflate_crc32(0, buffer.data(), produced);
            if (crc != e.crc) state.SkipWithError("libdeflate CRC mismatch");
            check += crc;
        }
    }
    libdeflate_free_decompressor(d);
    report(state, s.uncompressed, check);
}
#endif

const std::vector<std::uint8_t>& crcData() {
    static const std::vector<std::uint8_t> data = [] {
        // 100 shifted left by 20 is 104857600 bytes, which still fits the 32-bit lengths the CRC
        // calls take. The fixed seed gives the same bytes in every run.
        std::vector<std::uint8_t> bytes(100u << 20);
        std::mt19937 gen(1);
        for (auto& b : bytes) b = static_cast<std::uint8_t>(gen());
        return bytes;
    }();
    return data;
}

// As the decoders update it: carry-less multiplication where the processor has it.
void Crc32Block(benchmark::State& state) {
    const auto& data = crcData();
    // The CRC is not reset between iterations: each pass continues from the last value, so no pass
    // can be dropped as a repetition.
    algorithm::Crc32 crc(0xFFFFFFFF);
    for (auto _ : state) {
        crc.update(data.data(), static_cast<std::uint32_t>(data.size()));
        benchmark::DoNotOptimize(crc.value.read());
    }
    report(state, data.size(), crc.value.read());
}

// The sliced tables, which serve processors without carry-less multiplication.
void Crc32Tables(benchmark::State& state) {
    const auto& data = crcData();
    // Here the caller holds the running value and passes it back in, starting from all ones like
    // the Crc32 object in Crc32Block.
    std::uint32_t crc = 0xFFFFFFFF;
    for (auto _ : state) {
        crc = algorithm::Crc32::advanceWithTables(crc, data.data(), data.size());
        benchmark::DoNotOptimize(crc);
    }
    report(state, data.size(), crc);
}

void CrcOneLookupPerByte(benchmark::State& state) {
    const auto& data = crcData();
    // The general CRC class with Crc32's polynomial and start value, so it does the same work as
    // the specialized class on the same data.
    algorithm::Crc crc(algorithm::Crc32::POLYNOMIAL, 0xFFFFFFFF);
    for (auto _ : state) {
        crc.update(data.data(), static_cast<std::uint32_t>(data.size()));
        benchmark::DoNotOptimize(crc.value.read());
    }
    report(state, data.size(), crc.value.read());
}

void ZlibCrc32(benchmark::State& state) {
    const auto& data = crcData();
    // Starts at 0, not all ones, because zlib's crc32 inverts the value on entry and again on
    // return.
    uLong crc = 0;
    for (auto _ : state) {
        crc = crc32(crc, data.data(), static_cast<uInt>(data.size()));
        benchmark::DoNotOptimize(crc);
    }
    report(state, data.size(), crc);
}

}  // namespace

// MinTime is in seconds: the decoders run for at least three, the plain CRC loops below for two.
BENCHMARK(DeflateDecoderFrame)->Unit(benchmark::kMillisecond)->MinTime(3);
BENCHMARK(ZlibInflateCrc)->Unit(benchmark::kMillisecond)->MinTime(3);
#ifdef ZIPSFX_BENCH_LIBDEFLATE
BENCHMARK(LibdeflateCrc)->Unit(benchmark::kMillisecond)->MinTime(3);
#endif
BENCHMARK(Crc32Block)->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(Crc32Tables)->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(CrcOneLookupPerByte)->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(ZlibCrc32)->Unit(benchmark::kMillisecond)->MinTime(2);

// Supplies main. Like BENCHMARK, it must come from whichever header ZIPSFX_TINY_BENCHMARK selected
// above.
BENCHMARK_MAIN();
