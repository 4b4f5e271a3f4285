// The limited input: what it lets through, how block reads count, and skip and copy at the limit.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "stream/limited_input.h"
#include "stream/memory_input.h"
#include "stream/memory_output.h"
#include "tests/support/test_streams.h"

namespace {

TEST(LimitedInput, LetsTheLimitThroughAndCountsRequests) {
    const std::string five = "abcde";
    stream::MemoryInput inner(five);
    stream::LimitedInput limited(inner, 3);
    EXPECT_EQ(limited.read(), 'a');
    EXPECT_EQ(limited.read(), 'b');
    EXPECT_EQ(limited.read(), 'c');
    EXPECT_EQ(limited.read(), stream::END_OF_STREAM);
    EXPECT_EQ(inner.tell(), 3u);

    // A block read asks the inner input for at most what is left, in one read, and the
    // request counts even when the inner input delivers less.
    stream::fakes::ScriptedInput scripted("0123456789", 2);
    stream::LimitedInput block(scripted, 5);
    char buffer[16];
    EXPECT_EQ(block.read(buffer, 16), 2u);
    EXPECT_EQ(block.taken, 5u);
    EXPECT_EQ(scripted.requests, std::vector<std::uint32_t>{5});
    EXPECT_EQ(block.read(buffer, 16), 0u);
    EXPECT_EQ(scripted.requests.size(), 1u);
}

TEST(LimitedInput, SkipAndCopyStopAtTheLimit) {
    const std::string six = "abcdef";
    stream::MemoryInput inner(six);
    stream::LimitedInput limited(inner, 4);
    EXPECT_EQ(limited.skip(10), 4u);
    EXPECT_EQ(inner.tell(), 4u);

    stream::MemoryInput again(six);
    stream::LimitedInput limitedAgain(again, 4);
    stream::MemoryOutput output;
    EXPECT_EQ(limitedAgain.copy(output, stream::UNKNOWN_SIZE), 4u);
    EXPECT_EQ(output.bytes(), "abcd");
}

}  // namespace
