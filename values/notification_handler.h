#pragma once
// One registration on a notification list: the handler function and the user data it is
// called with (after the notification's argument, if it has one).

#include <type_traits>

#include "values/value.h"

namespace engine5 {

template <typename Signature>
class NotificationHandler;

template <typename Result, typename... Args>
class NotificationHandler<Result(Args...)> {
    static_assert(sizeof...(Args) <= 1, "a notification carries at most one argument");
    static_assert(std::is_same_v<Result, void> || std::is_same_v<Result, bool>,
                  "handlers answer nothing or a boolean");

public:
    using Function = Result (*)(Args..., void* userData);

    NotificationHandler(Function function, void* userData)
        : enabled_(true), userData_(userData), function_(function) {}
    virtual ~NotificationHandler() = default;
    NotificationHandler(const NotificationHandler&) = delete;
    NotificationHandler& operator=(const NotificationHandler&) = delete;

    virtual Result invoke(Args... args) { return function_(args..., userData_); }

    // Set at registration; kept for handlers that want to look at it.
    Value<bool>& enabled() { return enabled_; }

private:
    Value<bool> enabled_;
    void* userData_;
    Function function_;
};

}  // namespace engine5
