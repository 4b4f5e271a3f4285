// stream::SafeInput: running out of data is an exception with a fixed text.
#include "stream/safe_input.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "errors/stream_exception.h"
#include "tests/support/test_failures.h"
#include "tests/support/test_streams.h"

namespace stream {
namespace {

using fakes::RecordingOutput;
using fakes::ScriptedInput;

// Spelled out again because the constants in safe_input.cpp are private to that file; a changed
// text there must fail here.
const char* const READ_MESSAGE = "unexpected end of file in stream::SafeInput::read()";
const char* const SKIP_MESSAGE = "unexpected end of file in stream::SafeInput::skip()";
const char* const COPY_MESSAGE = "unexpected end of file in stream::SafeInput::copy()";

struct Case {
    const char* description;
    // The lambdas below capture block and sink by reference, so both are declared before the table
    // and outlive it.
    std::function<void(SafeInput&)> operation;
    const char* message;  // null when the operation must succeed
};

TEST(SafeInput, ShortOperationsThrowTheirMessage) {
    char block[8];
    RecordingOutput sink;
    const Case cases[] = {
        {"reading all three bytes", [&](SafeInput& in) { EXPECT_EQ(in.read(block, 3), 3u); },
         nullptr},
        {"a byte after all three",
         [&](SafeInput& in) {
             // Takes everything there is, so the exception has to come from the one-byte read
             // after it. Both reads throw the same text, so the message alone would not tell them
             // apart.
             in.read(block, 3);
             in.read();
         },
         READ_MESSAGE},
        {"a block of four from three", [&](SafeInput& in) { in.read(block, 4); }, READ_MESSAGE},
        {"skipping three", [&](SafeInput& in) { EXPECT_EQ(in.skip(3), 3u); }, nullptr},
        {"skipping four", [&](SafeInput& in) { in.skip(4); }, SKIP_MESSAGE},
        {"copying three", [&](SafeInput& in) { EXPECT_EQ(in.copy(sink, 3), 3u); }, nullptr},
        {"copying four", [&](SafeInput& in) { in.copy(sink, 4); }, COPY_MESSAGE},
        {"copying to the end", [&](SafeInput& in) { EXPECT_EQ(in.copy(sink, UNKNOWN_SIZE), 3u); },
         nullptr},
        {"copying to the end of nothing left",
         [&](SafeInput& in) {
             // Uses up the input first: an unbounded copy that finds nothing returns 0 and does
             // not throw.
             in.skip(3);
             EXPECT_EQ(in.copy(sink, UNKNOWN_SIZE), 0u);
         },
         nullptr},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.description);
        // Each case gets a fresh input, since an operation moves the position. With three bytes in
        // it, a count of 3 just fits and a count of 4 falls one short.
        ScriptedInput inner("abc");
        SafeInput input(inner);
        if (test.message == nullptr) {
            EXPECT_NO_THROW(test.operation(input));
            continue;
        }
        EXPECT_EQ(testsupport::failureOf([&] { test.operation(input); }),
                  (testsupport::Failure{"stream::Exception", "stream", test.message}));
    }
}

TEST(SafeInput, OneShortInnerReadFailsEvenIfMoreWouldFollow) {
    // The test relies on the 2 to make the inner read come back short while there are still bytes
    // to deliver.
    ScriptedInput inner("abcdef", 2);
    SafeInput input(inner);
    char block[3];
    EXPECT_THROW(input.read(block, 3), Exception);
    // A single recorded request shows that the filter did not ask again for the rest.
    EXPECT_EQ(inner.requests.size(), 1u);
}

TEST(SafeInput, ForwardsPositionSizeAndClose) {
    ScriptedInput inner("abcdef");
    SafeInput input(inner);
    input.skip(2);
    // Skipping 2 of "abcdef" leaves 'c' next; reading it moves the position to 3, while the size
    // stays 6.
    EXPECT_EQ(input.read(), 'c');
    EXPECT_EQ(input.tell(), 3u);
    EXPECT_EQ(input.size(), 6u);
    input.close();
    EXPECT_EQ(inner.closes, 1);
}

}  // namespace
}  // namespace stream
