#pragma once
// Test-only: what an action threw, as one value that a test compares whole: the exact class,
// the kind and the message. One helper for every folder's tests, so that no test writes its
// own try and catch to look at a failure.

#include <cxxabi.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <exception>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <typeinfo>

#include "errors/generic_exception.h"

namespace testsupport {

struct Failure {
    std::string type;     // the thrown object's own class, "(nothing thrown)" when none
    std::string kind;     // members of generic::exception only
    std::string message;  // message() of the family, what() of other standard exceptions
    // The system's error code a member of the family carries. Not compared: an expected
    // failure names class, kind and message; a test of the system's reason checks this.
    std::uint32_t systemError = generic::exception::NO_SYSTEM_ERROR;

    bool operator==(const Failure& other) const {
        return type == other.type && kind == other.kind && message == other.message;
    }
    bool operator!=(const Failure& other) const { return !(*this == other); }
};

inline std::ostream& operator<<(std::ostream& out, const Failure& failure) {
    return out << failure.type << " {kind \"" << failure.kind << "\", message \"" << failure.message
               << "\"}";
}

// The name of a class as it is written in the source ("corvalt5::exception::BadData").
inline std::string className(const std::type_info& type) {
    int status = 0;
    std::unique_ptr<char, void (*)(void*)> name(
        abi::__cxa_demangle(type.name(), nullptr, nullptr, &status), std::free);
    return status == 0 && name ? std::string(name.get()) : std::string(type.name());
}

const char* const NOTHING_THROWN = "(nothing thrown)";

// Runs the action and describes what left it. Anything that is not a standard exception is
// left to reach the test and fail it.
inline Failure failureOf(const std::function<void()>& action) {
    try {
        action();
    } catch (const generic::exception& caught) {
        return {className(typeid(caught)), caught.kind(), caught.message(), caught.systemError()};
    } catch (const std::exception& caught) {
        return {className(typeid(caught)), "", caught.what()};
    }
    return {NOTHING_THROWN, "", ""};
}

// The message of what the action threw, for tests that compare messages of one kind: the
// kind is checked here, the class left open.
inline std::string messageOf(const std::function<void()>& action, const std::string& kind) {
    const Failure failure = failureOf(action);
    if (failure.type == NOTHING_THROWN) return NOTHING_THROWN;
    EXPECT_EQ(failure.kind, kind) << failure;
    return failure.message;
}

// The failure a member of the family with a one-argument constructor makes with `message`:
// its class, the kind that class fixes, and the message.
template <typename Thrown>
Failure failure(const std::string& message) {
    const Thrown thrown(message);
    return {className(typeid(Thrown)), thrown.kind(), thrown.message()};
}

// Of a standard exception outside the family: its class and its what().
template <typename Thrown>
Failure standardFailure(const std::string& message) {
    return {className(typeid(Thrown)), "", message};
}

}  // namespace testsupport
