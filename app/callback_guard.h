#pragma once
// Keeps exceptions out of procedures that Windows calls (dialog procedures): the guard catches
// whatever the body throws, answers Windows with a neutral result, and hands the exception back
// to our code once the Windows call that ran the procedure has returned.

#include <exception>
#include <utility>

namespace app {

class CallbackGuard {
public:
    // Runs body() and returns its result; if it throws, keeps the exception and returns
    // fallback.
    template <typename Body, typename Result>
    Result run(Body&& body, Result fallback) noexcept {
        try {
            return std::forward<Body>(body)();
        } catch (...) {
            if (!pending_) pending_ = std::current_exception();
            return fallback;
        }
    }

    // Throws the first exception a guarded body raised since the last call, if any.
    void rethrowPending() {
        if (!pending_) return;
        std::exception_ptr caught = std::move(pending_);
        pending_ = nullptr;
        std::rethrow_exception(caught);
    }

private:
    std::exception_ptr pending_;
};

}  // namespace app
