// The per-case time bound; see watchdog.h.
#include "tests/hostile/watchdog.h"

#include <cstdio>
#include <cstdlib>

namespace hostile {

// The thread starts here and uses the other members at once, so thread_ must stay declared last,
// after everything watch() reads.
Watchdog::Watchdog() : thread_([this] { watch(); }) {}

Watchdog::~Watchdog() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    changed_.notify_all();
    // The mutex is released by now, as watch() must retake it to see stopping_ and return.
    thread_.join();
}

void Watchdog::arm(const std::string& name, std::chrono::seconds bound) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        armed_ = true;
        name_ = name;
        deadline_ = std::chrono::steady_clock::now() + bound;
    }
    changed_.notify_all();
}

void Watchdog::disarm() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        armed_ = false;
    }
    changed_.notify_all();
}

void Watchdog::watch() {
    std::unique_lock<std::mutex> lock(mutex_);
    while (!stopping_) {
        if (!armed_) {
            changed_.wait(lock);
            continue;
        }
        // The wait releases the mutex, so arm() or disarm() may run meanwhile. Comparing with this
        // copy keeps a timeout of the old deadline from aborting a newly armed case.
        const auto deadline = deadline_;
        if (changed_.wait_until(lock, deadline) == std::cv_status::timeout && armed_ &&
            deadline_ == deadline) {
            std::fprintf(stderr, "case did not end within its time bound (a hang): %s\n",
                         name_.c_str());
            std::fflush(stderr);
            std::abort();
        }
    }
}

}  // namespace hostile
