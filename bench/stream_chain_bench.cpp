// The byte-at-a-time path every decoder takes: 64 MiB read one byte at a time through a
// BufferedInput and written one byte at a time through a ProgressOutput over a
// BufferedOutput, with memory streams at both ends (no file system in the measurement).
#ifdef ZIPSFX_TINY_BENCHMARK
#include "bench/tiny_benchmark.h"
#else
#include <benchmark/benchmark.h>
#endif

#include <cstring>
#include <vector>

#include "stream/buffered_input.h"
#include "stream/buffered_output.h"
#include "stream/memory_input.h"
#include "stream/progress_output.h"

namespace {

constexpr std::size_t DATA_SIZE = std::size_t{64} << 20;
constexpr std::uint32_t BUFFER_CAPACITY = 65536;  // what the decoders use
constexpr std::uint32_t REPORT_INTERVAL = 16384;  // what the decoders use

// Copies into memory reserved beforehand, so the sink costs a memcpy per drained buffer.
class PreparedSink final : public stream::Output {
public:
    explicit PreparedSink(std::size_t capacity) : bytes_(capacity) {}
    void write(const void* buffer, std::uint32_t count) override {
        std::memcpy(bytes_.data() + used_, buffer, count);
        used_ += count;
    }
    void write(std::uint8_t byte) override { bytes_[used_++] = byte; }
    std::uint64_t tell() override { return used_; }
    void rewind() { used_ = 0; }
    std::uint8_t last() const { return bytes_[used_ - 1]; }

private:
    std::vector<std::uint8_t> bytes_;
    std::size_t used_ = 0;
};

class CountingListener final : public stream::ProgressListener {
public:
    void onProgress(const stream::ProgressEvent& event) override { done = event.done; }
    std::uint64_t done = 0;
};

void BM_ByteAtATimeChain(benchmark::State& state) {
    std::vector<std::uint8_t> data(DATA_SIZE);
    for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<std::uint8_t>(i * 131 + 7);
    PreparedSink sink(DATA_SIZE);
    CountingListener listener;
    for (auto _ : state) {
        stream::MemoryInput source(data.data(), data.size());
        sink.rewind();
        stream::BufferedInput input(source, BUFFER_CAPACITY);
        stream::BufferedOutput buffered(sink, BUFFER_CAPACITY);
        stream::ProgressOutput output(buffered, REPORT_INTERVAL, 0);
        output.addListener(listener);
        for (int byte = input.read(); byte != stream::END_OF_STREAM; byte = input.read())
            output.write(static_cast<std::uint8_t>(byte));
        output.flush();
        benchmark::DoNotOptimize(sink.last());
    }
    if (listener.done != DATA_SIZE) state.SkipWithError("progress reports lost bytes");
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(DATA_SIZE));
}
BENCHMARK(BM_ByteAtATimeChain)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
