#pragma once
// The few parts of Google Benchmark's interface that our codec benchmarks use, for the Windows
// build, where Debian ships no Google Benchmark (the same benchmark sources then run under
// Wine). It times wall-clock time with steady_clock (QueryPerformanceCounter on Windows): the
// benchmarks are single-threaded, and Wine's process CPU times are too coarse to rate a run.
// Each benchmark first grows its iteration count until one run lasts MinTime, then runs that
// count once per repetition, the repetitions going round all benchmarks; it prints every
// repetition and writes the medians as a JSON file shaped like Google Benchmark's (run_name,
// aggregate_name "median", bytes_per_second), so scripts/bench reads both alike. No threads,
// ranges, fixtures or other statistics.

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace benchmark {

enum TimeUnit { kNanosecond, kMicrosecond, kMillisecond, kSecond };

template <class T>
inline void DoNotOptimize(const T& value) {
    asm volatile("" : : "r,m"(value) : "memory");
}

class State {
public:
    struct __attribute__((unused)) Value {};
    class Iterator {
    public:
        explicit Iterator(std::uint64_t left) : left_(left) {}
        Value operator*() const { return {}; }
        Iterator& operator++() {
            --left_;
            return *this;
        }
        bool operator!=(const Iterator&) const { return left_ != 0; }

    private:
        std::uint64_t left_;
    };

    explicit State(std::uint64_t iterations) : iterations_(iterations) {}

    // The clock starts when the loop starts, so set-up before it is not timed; it stops when
    // the benchmark function returns (what follows the loop is small in every benchmark).
    Iterator begin() {
        start_ = std::chrono::steady_clock::now();
        return Iterator(iterations_);
    }
    Iterator end() { return Iterator(0); }

    std::uint64_t iterations() const { return iterations_; }
    void SetBytesProcessed(std::int64_t bytes) { bytes_ = bytes; }
    void SkipWithError(const char* message) {
        if (error_.empty()) error_ = message;
    }

    std::map<std::string, double> counters;

    std::chrono::steady_clock::time_point start_;
    std::int64_t bytes_ = 0;
    std::string error_;

private:
    std::uint64_t iterations_;
};

namespace internal {

using Function = void (*)(State&);

class Benchmark {
public:
    Benchmark(const char* name, Function function) : name_(name), function_(function) {}
    Benchmark* Unit(TimeUnit unit) {
        unit_ = unit;
        return this;
    }
    Benchmark* MinTime(double seconds) {
        minTime_ = seconds;
        return this;
    }

    struct Run {
        double seconds;
        double bytesPerSecond;
        std::map<std::string, double> counters;
        std::string error;
    };

    Run run(std::uint64_t iterations) const {
        State state(iterations);
        function_(state);
        const auto stop = std::chrono::steady_clock::now();
        const double seconds = std::chrono::duration<double>(stop - state.start_).count();
        return Run{seconds, seconds > 0 ? static_cast<double>(state.bytes_) / seconds : 0.0,
                   state.counters, state.error_};
    }

    // Grows the count as Google Benchmark does (from the time of the last try, at most tenfold
    // per step) until one run lasts at least MinTime.
    std::uint64_t iterationsFor() const {
        std::uint64_t iterations = 1;
        for (;;) {
            const Run tried = run(iterations);
            if (!tried.error.empty() || tried.seconds >= minTime_) return iterations;
            const double factor = tried.seconds > 0 ? minTime_ * 1.4 / tried.seconds : 10.0;
            const double grown = static_cast<double>(iterations) * std::min(factor, 10.0);
            iterations = std::max(iterations + 1, static_cast<std::uint64_t>(grown));
        }
    }

    double perIteration(double seconds, std::uint64_t iterations) const {
        static const double scale[] = {1e9, 1e6, 1e3, 1};
        return seconds * scale[unit_] / static_cast<double>(iterations);
    }
    const char* unitName() const {
        static const char* const names[] = {"ns", "us", "ms", "s"};
        return names[unit_];
    }

    std::string name_;
    Function function_;
    TimeUnit unit_ = kNanosecond;
    double minTime_ = 0.5;
};

inline std::vector<std::unique_ptr<Benchmark>>& registry() {
    static std::vector<std::unique_ptr<Benchmark>> benchmarks;
    return benchmarks;
}

inline Benchmark* add(const char* name, Function function) {
    registry().push_back(std::make_unique<Benchmark>(name, function));
    return registry().back().get();
}

inline const char* option(const char* argument, const char* name) {
    const std::size_t length = std::strlen(name);
    if (std::strncmp(argument, name, length) == 0 && argument[length] == '=') {
        return argument + length + 1;
    }
    return nullptr;
}

inline double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// Options: --benchmark_repetitions=N (default 1), --benchmark_out=FILE (JSON medians),
// --benchmark_filter=TEXT (benchmarks whose name contains TEXT). Others of Google
// Benchmark's are accepted and ignored, so scripts can pass the same command line.
inline int runAll(int argc, char** argv) {
    int repetitions = 1;
    std::string out;
    std::string filter;
    for (int i = 1; i < argc; ++i) {
        if (const char* v = option(argv[i], "--benchmark_repetitions")) {
            repetitions = std::max(1, std::atoi(v));
        } else if (const char* v = option(argv[i], "--benchmark_out")) {
            out = v;
        } else if (const char* v = option(argv[i], "--benchmark_filter")) {
            filter = v;
        } else if (std::strncmp(argv[i], "--benchmark_", 12) != 0) {
            std::fprintf(stderr, "unknown argument %s\n", argv[i]);
            return 2;
        }
    }
    struct Measured {
        const Benchmark* benchmark;
        std::uint64_t iterations;
        std::vector<double> times;
        std::vector<double> rates;
        std::string error;
    };
    std::vector<Measured> selected;
    for (const auto& b : registry()) {
        if (b->name_.find(filter) != std::string::npos) {
            selected.push_back({b.get(), 0, {}, {}, {}});
        }
    }
    for (Measured& m : selected) m.iterations = m.benchmark->iterationsFor();
    // Repetitions go round the benchmarks, so a change in the machine's load between two
    // repetitions falls on every benchmark alike.
    for (int r = 0; r < repetitions; ++r) {
        for (Measured& m : selected) {
            if (!m.error.empty()) continue;
            const Benchmark& b = *m.benchmark;
            const Benchmark::Run run = b.run(m.iterations);
            m.error = run.error;
            m.times.push_back(b.perIteration(run.seconds, m.iterations));
            m.rates.push_back(run.bytesPerSecond);
            std::printf("%-28s %10.2f %s %8llu iterations %10.1f MB/s", b.name_.c_str(),
                        m.times.back(), b.unitName(), static_cast<unsigned long long>(m.iterations),
                        run.bytesPerSecond / 1e6);
            for (const auto& [name, value] : run.counters) {
                std::printf(" %s=%g", name.c_str(), value);
            }
            std::printf("%s%s\n", m.error.empty() ? "" : " ERROR: ", m.error.c_str());
            std::fflush(stdout);
        }
    }
    std::string json = "{\n  \"benchmarks\": [";
    bool first = true;
    int failures = 0;
    for (const Measured& m : selected) {
        if (!m.error.empty()) {
            ++failures;
            continue;
        }
        const Benchmark& b = *m.benchmark;
        char entry[512];
        std::snprintf(entry, sizeof entry,
                      "%s\n    {\"name\": \"%s_median\", \"run_name\": \"%s\", "
                      "\"aggregate_name\": \"median\", \"repetitions\": %d, "
                      "\"iterations\": %llu, \"real_time\": %.6f, \"time_unit\": \"%s\", "
                      "\"bytes_per_second\": %.1f}",
                      first ? "" : ",", b.name_.c_str(), b.name_.c_str(), repetitions,
                      static_cast<unsigned long long>(m.iterations), median(m.times), b.unitName(),
                      median(m.rates));
        json += entry;
        first = false;
    }
    json += "\n  ]\n}\n";
    if (!out.empty()) {
        std::FILE* file = std::fopen(out.c_str(), "w");
        if (!file || std::fputs(json.c_str(), file) < 0 || std::fclose(file) != 0) {
            std::fprintf(stderr, "cannot write %s\n", out.c_str());
            return 1;
        }
    }
    return failures == 0 ? 0 : 1;
}

}  // namespace internal

}  // namespace benchmark

#define ZIPSFX_BENCHMARK_NAME2(line) zipsfx_benchmark_##line
#define ZIPSFX_BENCHMARK_NAME(line) ZIPSFX_BENCHMARK_NAME2(line)
#define BENCHMARK(function)                                                                     \
    [[maybe_unused]] static ::benchmark::internal::Benchmark* ZIPSFX_BENCHMARK_NAME(__LINE__) = \
        ::benchmark::internal::add(#function, function)
#define BENCHMARK_MAIN()                                  \
    int main(int argc, char** argv) {                     \
        return ::benchmark::internal::runAll(argc, argv); \
    }
