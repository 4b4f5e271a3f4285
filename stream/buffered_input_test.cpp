// stream::BufferedInput: what reaches the inner input, what the caller gets, and positions.
#include "stream/buffered_input.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "errors/stream_exception.h"
#include "stream/memory_input.h"
#include "tests/support/test_failures.h"
#include "tests/support/test_streams.h"

namespace stream {
namespace {

using fakes::countingBytes;
using fakes::InjectedFailure;
using fakes::RecordingOutput;
using fakes::ScriptedInput;

// Checks the read-ahead buffer from both sides: the bytes a caller receives and the block sizes
// asked of the inner input. The readBlock helper trims its string to the delivered count, so a
// short read shows as a shorter string rather than as trailing zeros. The counting data runs 1, 2,
// 3 and so on, which makes a byte's value its offset plus one. Fixed cases cover refills,
// bypassing, failures and positions, and a seeded random mix compares a whole stream with its
// source.
std::string readBlock(BufferedInput& input, std::uint32_t count) {
    std::string block(count, '\0');
    block.resize(input.read(block.data(), count));
    return block;
}

TEST(BufferedInput, EmptyInnerGivesEndAndNothing) {
    ScriptedInput inner("");
    BufferedInput input(inner, 4);
    EXPECT_EQ(input.read(), END_OF_STREAM);
    // Ten is at least the capacity and the buffer is empty, so this takes the direct path, where
    // the call above went through a refill.
    EXPECT_EQ(readBlock(input, 10), "");
    EXPECT_EQ(input.tell(), 0u);
}

TEST(BufferedInput, ReadsOfThreeThroughCapacityFour) {
    ScriptedInput inner(countingBytes(10));
    BufferedInput input(inner, 4);
    // The block {10} is short because the refill before it finds no more data, yet the one
    // leftover byte is still delivered; only the next call returns nothing.
    const std::vector<std::string> expected = {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}, {10}, {}};
    for (const std::string& block : expected) EXPECT_EQ(readBlock(input, 3), block);
    EXPECT_EQ(input.tell(), 10u);
    // First fill, then each refill keeps the one unread byte and asks for the other three;
    // the last refill finds an empty buffer and asks for all four.
    EXPECT_EQ(inner.requests, (std::vector<std::uint32_t>{4, 3, 3, 3, 4}));
}

// One scenario over a buffer of capacity 4. The requests include the fill caused by the leading
// one-byte reads, not just those of the block read.
struct BlockReadCase {
    const char* description;
    int byteReadsFirst;  // one-byte reads before the block read
    std::uint32_t count;
    std::string expected;
    std::vector<std::uint32_t> requests;  // what the inner input was asked for, in order
};

TEST(BufferedInput, BlockReadsBypassOnlyAnEmptyBuffer) {
    const std::string data = countingBytes(20);
    // In the fourth case one byte read leaves three unread, so the block read asks for one more
    // and returns 4 of the 8 bytes wanted. In the last case four byte reads use up the buffer, so
    // all six bytes are asked for directly.
    const BlockReadCase cases[] = {
        {"count equal to the capacity goes straight through", 0, 4, data.substr(0, 4), {4}},
        {"count above the capacity goes straight through", 0, 9, data.substr(0, 9), {9}},
        {"below the capacity is buffered", 0, 3, data.substr(0, 3), {4}},
        {"a buffer with bytes left is refilled once, not bypassed",
         1,
         8,
         data.substr(1, 4),
         {4, 1}},
        {"an exhausted buffer is bypassed", 4, 6, data.substr(4, 6), {4, 6}},
    };
    for (const BlockReadCase& test : cases) {
        SCOPED_TRACE(test.description);
        ScriptedInput inner(data);
        BufferedInput input(inner, 4);
        for (int i = 0; i < test.byteReadsFirst; ++i) input.read();
        EXPECT_EQ(readBlock(input, test.count), test.expected);
        // Compared before the closing one-byte read, which may itself refill and add a request.
        EXPECT_EQ(inner.requests, test.requests);
        // A direct read never touches the buffer, so it has to advance the base position itself
        // for this to hold.
        EXPECT_EQ(input.tell(), test.byteReadsFirst + test.expected.size());
        // The next byte follows on, whichever way the block came.
        EXPECT_EQ(input.read(), static_cast<int>(test.byteReadsFirst + test.expected.size() + 1));
    }
}

TEST(BufferedInput, OneRefillPerCallMayLeaveBlockReadsShort) {
    // The second argument caps each inner read at two bytes.
    ScriptedInput inner(countingBytes(10), 2);
    BufferedInput input(inner, 8);
    // Room for eight is requested but two arrive, and the call does not try again. A short block
    // therefore does not mean the end of the data.
    EXPECT_EQ(readBlock(input, 5), std::string({1, 2}));
    EXPECT_EQ(readBlock(input, 5), std::string({3, 4}));
    EXPECT_EQ(input.tell(), 4u);
}

// Mixed one-byte reads, block reads and skips over inner inputs that deliver short blocks
// must give back exactly the source bytes, with tell() counting what was consumed.
TEST(BufferedInput, MixedOperationsDeliverTheSourceInOrder) {
    // The fixed seed makes a failing sequence repeatable.
    std::mt19937 random(20261220);
    std::string data(3000, '\0');
    for (char& c : data) c = static_cast<char>(random());
    for (std::uint32_t capacity : {1u, 3u, 7u, 64u}) {
        // A cap of 0 means no cap here; otherwise the first read would already report the end.
        for (std::uint32_t maxPerRead : {0u, 1u, 5u}) {
            SCOPED_TRACE("capacity " + std::to_string(capacity) + ", inner blocks of at most " +
                         std::to_string(maxPerRead));
            ScriptedInput inner(data, maxPerRead);
            BufferedInput input(inner, capacity);
            std::string got;
            std::uint64_t consumed = 0;
            while (consumed < data.size()) {
                switch (random() % 3) {
                    case 0: {
                        int byte = input.read();
                        // The loop runs only while source bytes remain, so an end here is an
                        // error, and stopping keeps the marker out of the collected bytes.
                        ASSERT_NE(byte, END_OF_STREAM);
                        got.push_back(static_cast<char>(byte));
                        consumed += 1;
                        break;
                    }
                    case 1: {
                        std::string block = readBlock(input, random() % 100);
                        got += block;
                        // Counts what arrived, not what was asked for, since blocks may be short
                        // or of length zero.
                        consumed += block.size();
                        break;
                    }
                    default: {
                        std::uint64_t wanted = random() % 50;
                        std::uint64_t skipped = input.skip(wanted);
                        // Unlike a block read, a skip keeps refilling, so it falls short only at
                        // the end of the source.
                        EXPECT_EQ(skipped, std::min<std::uint64_t>(wanted, data.size() - consumed));
                        // Skipped bytes are never seen by the caller; copying them from the source
                        // keeps the final comparison aligned.
                        got += data.substr(consumed, skipped);
                        consumed += skipped;
                        break;
                    }
                }
                // Checked after each step, so a position error stops the run at the operation that
                // caused it.
                ASSERT_EQ(input.tell(), consumed);
            }
            EXPECT_EQ(got, data);
            EXPECT_EQ(input.read(), END_OF_STREAM);
            EXPECT_EQ(input.skip(5), 0u);
        }
    }
}

TEST(BufferedInput, CopyStopsAtTheEndAndFlushes) {
    struct Case {
        std::uint64_t count;
        std::uint64_t expected;
    };
    // Both an unknown size and 25 exceed the ten bytes present and stop at the end.
    for (Case test : {Case{UNKNOWN_SIZE, 10}, Case{25, 10}, Case{6, 6}, Case{0, 0}}) {
        SCOPED_TRACE(test.count);
        ScriptedInput inner(countingBytes(10));
        BufferedInput input(inner, 4);
        RecordingOutput output;
        EXPECT_EQ(input.copy(output, test.count), test.expected);
        EXPECT_EQ(output.bytes, countingBytes(10).substr(0, test.expected));
        // The output is flushed once per copy, even when the count is 0 and nothing is written.
        EXPECT_EQ(output.flushes, 1);
    }
}

TEST(BufferedInput, FailedRefillKeepsTheUnreadBytes) {
    ScriptedInput inner(countingBytes(10));
    BufferedInput input(inner, 4);
    EXPECT_EQ(input.read(), 1);
    EXPECT_EQ(input.read(), 2);
    // The failure applies to one read only, so the retry below can succeed.
    inner.failNextBlockRead = true;
    char block[4];
    // Bytes 3 and 4 are still unread. The refill moves them to the front and updates count, index
    // and base before calling the inner input, so the throw leaves a consistent buffer.
    EXPECT_THROW(input.read(block, 4), InjectedFailure);
    EXPECT_EQ(input.tell(), 2u);
    // The retry asks for just the two missing bytes and joins them to the two that were kept.
    EXPECT_EQ(readBlock(input, 4), std::string({3, 4, 5, 6}));
    EXPECT_EQ(input.tell(), 6u);
}

TEST(BufferedInput, PositionsCountFromWhereBufferingBegan) {
    const std::string data = countingBytes(10);
    MemoryInput inner(data);
    inner.seek(6);
    BufferedInput input(inner, 4);
    EXPECT_EQ(input.tell(), 0u);
    // The inner input stands at offset 6, whose value is 7, although the buffer's own position
    // starts at 0.
    EXPECT_EQ(input.read(), 7);
    EXPECT_EQ(input.tell(), 1u);
    EXPECT_EQ(input.size(), 10u);
}

TEST(BufferedInput, ClosingClosesTheInnerInputAndDestroyingDoesNot) {
    ScriptedInput inner("abc");
    {
        BufferedInput input(inner, 4);
        // This reads ahead, so the buffer is destroyed while it still holds unread bytes, and the
        // inner input must stay open even so.
        input.read();
    }
    EXPECT_EQ(inner.closes, 0);
    BufferedInput input(inner, 4);
    input.close();
    EXPECT_EQ(inner.closes, 1);
}

TEST(BufferedInput, ZeroCapacityIsRefused) {
    ScriptedInput inner("abc");
    EXPECT_EQ(testsupport::failureOf([&] { BufferedInput input(inner, 0); }),
              (testsupport::Failure{"stream::Exception", "stream",
                                    "zero buffer size in stream::BufferedInput"}));
    // Refusal happens during construction, before the inner input is asked for a single byte.
    EXPECT_TRUE(inner.requests.empty());
}

}  // namespace
}  // namespace stream
