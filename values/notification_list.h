#pragma once
// Lists of registered handlers through which the engine reports what happens and asks the
// shell for decisions. A list's signature fixes its argument (none, a 32-bit integer or a
// zero-terminated string) and whether handlers answer: an answering list stops at the first
// handler that answers false, and a list without handlers answers true. Handlers are never
// removed; they live as long as the list.
//
//   NotificationList<bool()>              answering, handler bool f(void* userData)
//   NotificationList<bool(std::uint32_t)> answering, handler bool f(std::uint32_t, void*)
//   NotificationList<void(std::uint32_t)> plain,     handler void f(std::uint32_t, void*)
//   NotificationList<void()>              plain,     handler void f(void*)
//   NotificationList<void(const char*)>   plain,     handler void f(const char*, void*)

#include <cstddef>
#include <memory>
#include <type_traits>
#include <vector>

#include "values/notification_handler.h"

namespace engine5 {

template <typename Signature>
class NotificationList;

template <typename Result, typename... Args>
class NotificationList<Result(Args...)> {
public:
    using Handler = NotificationHandler<Result(Args...)>;
    using Function = typename Handler::Function;

    NotificationList() = default;
    NotificationList(const NotificationList&) = delete;
    NotificationList& operator=(const NotificationList&) = delete;

    Handler& connect(Function function, void* userData) {
        handlers_.push_back(std::make_unique<Handler>(function, userData));
        return *handlers_.back();
    }

    // Whether no handler is connected.
    bool empty() const { return handlers_.empty(); }

    // Invokes the handlers in registration order, those registered when the raise begins: a
    // handler may connect further handlers without disturbing this raise, since they are
    // appended behind the others (none is ever removed) and take part from the next raise
    // on. Each handler is looked up afresh, because a connection may move the list's
    // storage. An answering list returns false as soon as one handler does.
    Result raise(Args... args) {
        const std::size_t count = handlers_.size();
        if constexpr (std::is_void_v<Result>) {
            for (std::size_t index = 0; index < count; ++index) handlers_[index]->invoke(args...);
        } else {
            for (std::size_t index = 0; index < count; ++index) {
                if (!handlers_[index]->invoke(args...)) return false;
            }
            return true;
        }
    }

private:
    std::vector<std::unique_ptr<Handler>> handlers_;
};

}  // namespace engine5
