#pragma once
// Test-only: a time bound per case for harnesses that run thousands of extractions in one
// process. A case that overruns its bound means a hang; the process cannot stop the running
// code, so the watchdog names the case on standard error and aborts the whole test program.

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

namespace hostile {

class Watchdog {
public:
    Watchdog();
    ~Watchdog();
    Watchdog(const Watchdog&) = delete;
    Watchdog& operator=(const Watchdog&) = delete;

    // Starts the bound for one case; `name` is what the abort message shows.
    void arm(const std::string& name, std::chrono::seconds bound);
    // The case ended in time.
    void disarm();

private:
    void watch();

    std::mutex mutex_;
    std::condition_variable changed_;
    bool armed_ = false;
    bool stopping_ = false;
    std::string name_;
    std::chrono::steady_clock::time_point deadline_;
    std::thread thread_;
};

// Arms a watchdog for the lifetime of a scope.
class WatchedCase {
public:
    WatchedCase(Watchdog& watchdog, const std::string& name, std::chrono::seconds bound)
        : watchdog_(watchdog) {
        watchdog_.arm(name, bound);
    }
    ~WatchedCase() { watchdog_.disarm(); }
    WatchedCase(const WatchedCase&) = delete;
    WatchedCase& operator=(const WatchedCase&) = delete;

private:
    Watchdog& watchdog_;
};

}  // namespace hostile
