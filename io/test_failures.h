#pragma once
// Test-only: the message of the io::Exception an action throws, for the io tests that compare
// messages. A failure of any other class is left to reach the test and fail it.

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "errors/io_exception.h"

namespace io::testfailures {

// Checks that the failure has the kind "I/O" and returns its message, or "(nothing thrown)"
// when the action returns.
inline std::string messageOf(const std::function<void()>& action) {
    try {
        action();
    } catch (const io::Exception& caught) {
        EXPECT_EQ(caught.kind(), "I/O");
        return caught.message();
    }
    return "(nothing thrown)";
}

}  // namespace io::testfailures
