// Shrink, Reduce and Implode through their whole decoder frames (read-ahead buffer, CRC-32,
// progress) on the largest legacy entries of the corpus, in memory; and, in the same run,
// Info-ZIP `unzip -p` on the same Shrink and Implode entries as whole processes (start-up,
// reading the archive, CRC and the pipe included, output thrown away), the only peer that
// decodes these methods here. Debian's unzip has no Reduce decoder, so Reduce is measured
// against our own Shrink on the same file instead.
//
// The corpus: $ZIPSFX_CORPUS, or the corpus folder beside the checkout.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "codecs/decoder_buffers.h"
#include "codecs/method_decoder.h"
#include "codecs/method_table.h"
#include "engine/engine.h"
#include "stream/discarding_output.h"
#include "stream/memory_input.h"
#include "stream/output.h"
#include "tests/support/test_corpus_entries.h"

namespace {

namespace fs = std::filesystem;

struct Case {
    const char* label;
    const char* archive;
    const char* entry;
};

// The largest legacy entries, and one file (81,682 bytes) that one archive holds in Shrink,
// all four Reduce factors and Implode, so the methods can be set side by side.
const Case CASES[] = {
    {"shrink/many_formats", "mixed/zip-ada__many_formats.zip", "$05PK090.TMP"},
    {"reduce1/many_formats", "mixed/zip-ada__many_formats.zip", "$01PK090.TMP"},
    {"reduce2/many_formats", "mixed/zip-ada__many_formats.zip", "$02PK090.TMP"},
    {"reduce3/many_formats", "mixed/zip-ada__many_formats.zip", "$03PK090.TMP"},
    {"reduce4/many_formats", "mixed/zip-ada__many_formats.zip", "$04PK090.TMP"},
    {"implode8k3/many_formats", "mixed/zip-ada__many_formats.zip", "$06PK101.TMP"},
    {"shrink/TESTDAT3", "shrink/defacto2-archive__testdata__HWSHRINK.ZIP", "TESTDAT3.TXT"},
    {"reduce4/TESTDAT3", "reduce/defacto2-archive__testdata__HWREDUCE.ZIP", "TESTDAT3.TXT"},
    {"implode8k3/TESTDAT3", "implode/defacto2-archive__testdata__HWIMPODE.ZIP", "TESTDAT3.TXT"},
    {"implode8k3/LOREM", "implode/commons-compress__lorem-ipsum-implode.zip", "LOREM.TXT"},
    {"implode4k2/TEST.EXE", "implode/sharpcompress__Zip.implode.zip", "EXE/TEST.EXE"},
    {"shrink/TEST.EXE", "shrink/sharpcompress__Zip.shrink.zip", "TEST.EXE"},
};

fs::path corpusDir() {
    if (const char* dir = std::getenv("ZIPSFX_CORPUS")) return dir;
    return fs::path(ZIPSFX_SHARED_DIR) / "corpus";
}

using stream::DiscardingOutput;

// The decoder the reader would build for the entry, from the method table, given the size
// its row names.
std::unique_ptr<algorithm::MethodDecoder> decoderFor(engine5::Engine& engine,
                                                     const testcorpus::Entry& entry,
                                                     algorithm::DecoderBuffers& buffers) {
    const auto method = static_cast<std::uint16_t>(entry.method);
    const algorithm::Method* row = algorithm::decodableMethod(method);
    if (row == nullptr) throw std::runtime_error("no decoder for method " + std::to_string(method));
    std::unique_ptr<algorithm::MethodDecoder> decoder =
        row->createDecoder(engine, method, static_cast<std::uint16_t>(entry.flags), buffers);
    if (row->boundedByInput) {
        decoder->inputSize.set(entry.compressed.size());
    } else {
        decoder->outputSize.set(entry.uncompressedSize);
    }
    return decoder;
}

void ours(benchmark::State& state, const testcorpus::Entry& entry) {
    engine5::Engine engine;
    // As the reader keeps them for a whole extraction.
    algorithm::DecoderBuffers buffers;
    for (auto _ : state) {
        stream::MemoryInput input(entry.compressed);
        DiscardingOutput output(DiscardingOutput::Reading::Nothing);
        const auto decoder = decoderFor(engine, entry, buffers);
        decoder->progressPosition.set(0);
        decoder->process(input, output);
        if (decoder->crc.read() != entry.crc) state.SkipWithError("CRC mismatch");
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * entry.uncompressedSize));
}

void unzipProcess(benchmark::State& state, const testcorpus::Entry& entry) {
    std::string bytes;
    for (auto _ : state) {
        if (!testcorpus::unzipPipe(entry, bytes) || bytes.size() != entry.uncompressedSize)
            state.SkipWithError("unzip -p failed");
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * entry.uncompressedSize));
}

}  // namespace

int main(int argc, char** argv) {
    static std::vector<testcorpus::Entry> entries;
    entries.reserve(std::size(CASES));
    for (const Case& c : CASES) {
        for (testcorpus::Entry& entry : testcorpus::entriesOf(corpusDir() / c.archive)) {
            if (entry.name != c.entry) continue;
            entries.push_back(std::move(entry));
            const testcorpus::Entry& found = entries.back();
            benchmark::RegisterBenchmark((std::string("legacy/ours/") + c.label).c_str(),
                                         [&found](benchmark::State& s) { ours(s, found); });
            if ((found.method == 1 || found.method == 6) && testcorpus::unzipAvailable())
                benchmark::RegisterBenchmark(
                    (std::string("legacy/unzip_p/") + c.label).c_str(),
                    [&found](benchmark::State& s) { unzipProcess(s, found); })
                    ->UseRealTime();
            break;
        }
    }
    if (entries.empty()) {
        std::fprintf(stderr, "no legacy entries found under %s\n", corpusDir().string().c_str());
        return 1;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
