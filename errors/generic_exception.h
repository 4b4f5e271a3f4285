#pragma once
// The root of the exception family that every layer throws: a message saying what went wrong
// and a kind naming the layer or class of the failure, and the one line the user is shown.
// It does not override std::exception::what(); nothing in the system reads that.
// Every message and kind is a named constant beside its thrower, spelled
// `const char* const NAME = "...";` (in a class: `static constexpr const char* NAME`); the
// classes whose throwers pass the kind have it as their KIND.

#include <exception>
#include <string>

namespace generic {

// A base for classes whose objects may be copied but never assigned to.
class non_assignable {
public:
    non_assignable() = default;
    non_assignable(const non_assignable&) = default;
    non_assignable& operator=(const non_assignable&) = delete;

protected:
    ~non_assignable() = default;
};

class exception : public std::exception, public virtual non_assignable {
public:
    exception(const std::string& message, const std::string& kind);
    exception(const exception&) = default;

    const std::string& message() const { return message_; }
    const std::string& kind() const { return kind_; }

private:
    std::string message_;
    std::string kind_;
};

// The text a message box shows for a caught member of the family: kind, " exception: ",
// message and a final full stop, e.g. "Bad data exception: CRC mismatch in zip reader; data
// is invalid."
std::string userText(const exception& caught);

}  // namespace generic
