#pragma once
// The root of the exception family that every layer throws: a message saying what went wrong,
// a kind naming the layer or class of the failure, the system's error code when a system call
// failed, and the one line the user is shown.
// It does not override std::exception::what(); nothing in the system reads that.
// Every message and kind is a named constant beside its thrower, spelled
// `const char* const NAME = "...";` (in a class: `static constexpr const char* NAME`); the
// classes whose throwers pass the kind have it as their KIND.

#include <cstdint>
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

// A class's place in the family, for code that tells members apart by class without the
// language's run-time type information (the stub is built without it: for every polymorphic
// class it would hold names and records that nothing else reads). Every class of the family
// has a LINEAGE that names its base's and answers it from lineage().
struct Lineage {
    const Lineage* base;
};

class exception : public std::exception, public virtual non_assignable {
public:
    exception(const std::string& message, const std::string& kind,
              std::uint32_t systemError = NO_SYSTEM_ERROR);
    exception(const exception&) = default;

    static constexpr Lineage LINEAGE{nullptr};
    virtual const Lineage& lineage() const { return LINEAGE; }
    // Whether this object is a Class, or of a class derived from it.
    template <class Class>
    bool isA() const {
        for (const Lineage* line = &lineage(); line != nullptr; line = line->base)
            if (line == &Class::LINEAGE) return true;
        return false;
    }

    const std::string& message() const { return message_; }
    const std::string& kind() const { return kind_; }
    // The Win32 last-error code of the system call whose failure this reports, kept through
    // the layers that turn one member into another; NO_SYSTEM_ERROR when no call failed.
    std::uint32_t systemError() const { return systemError_; }

    static constexpr std::uint32_t NO_SYSTEM_ERROR = 0;

private:
    std::string message_;
    std::string kind_;
    std::uint32_t systemError_;
};

// Throws a Failure made of the arguments. Out of line, one function per class and argument
// types, so that a throw site is a call (docs/stub-size.md).
template <class Failure, class... Arguments>
[[noreturn, gnu::noinline]] void raise(Arguments... arguments) {
    throw Failure(arguments...);
}

// The text a message box shows for a caught member of the family: kind, " exception: ",
// message and a final full stop, e.g. "Bad data exception: CRC mismatch in zip reader; data
// is invalid."
std::string userText(const exception& caught);

}  // namespace generic
