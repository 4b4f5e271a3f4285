// stream::BufferedOutput: when bytes reach the inner output, in which blocks, and positions.
#include "stream/buffered_output.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "errors/stream_exception.h"
#include "tests/support/test_failures.h"
#include "tests/support/test_streams.h"

namespace stream {
namespace {

using fakes::countingBytes;
using fakes::InjectedFailure;
using fakes::RecordingOutput;
using fakes::ScriptedInput;
using Blocks = std::vector<std::string>;

// Checks when buffered bytes reach the inner output, how they are grouped into blocks, and what
// position is reported meanwhile. The writeBytes helper sends a string through the one-byte write,
// so tests can fill the buffer to an exact level before trying a block write, flush or failure.
// The recording output keeps each block write separately as well as the joined bytes, which lets a
// test tell a wrong grouping from wrong data. A seeded random mix at the end compares the whole
// result with a plain string.
void writeBytes(Output& output, const std::string& bytes) {
    for (char c : bytes) output.write(static_cast<std::uint8_t>(c));
}

TEST(BufferedOutput, DrainsAFullBufferInOneWriteWhenTheNextByteComes) {
    // The inner output starts at position 100, which the buffer picks up at construction; five
    // bytes later tell() gives 105.
    RecordingOutput inner(100);
    BufferedOutput output(inner, 4);
    writeBytes(output, {1, 2, 3});
    EXPECT_TRUE(inner.bytes.empty());
    writeBytes(output, {4});
    // A full buffer is left waiting. The capacity check comes before a byte is stored, so only the
    // fifth byte triggers the drain.
    EXPECT_TRUE(inner.bytes.empty());
    writeBytes(output, {5});
    EXPECT_EQ(inner.writes, (Blocks{{1, 2, 3, 4}}));
    EXPECT_EQ(output.tell(), 105u);

    // A block of at least the capacity drains what is waiting, then goes straight through.
    output.write(std::string({6, 7, 8, 9}).data(), 4);
    EXPECT_EQ(inner.writes, (Blocks{{1, 2, 3, 4}, {5}, {6, 7, 8, 9}}));
    EXPECT_EQ(output.tell(), 109u);
}

// One scenario over a buffer of capacity 4: some bytes already waiting, then a single block write
// of the first count letters.
struct BlockWriteCase {
    const char* description;
    std::string before;  // written byte by byte first
    std::uint32_t count;
    Blocks expectedWrites;  // inner block writes right after the block write
};

TEST(BufferedOutput, SmallBlocksAreBufferedAndDrainWhenTheyDoNotFit) {
    const std::string block = {'a', 'b', 'c', 'd', 'e', 'f'};
    // With one byte waiting, a block of 3 equals the free room and stays buffered; with two
    // waiting, it exceeds the room of 2 and drains them first. The empty block meets a full
    // buffer, which must not drain for nothing.
    const BlockWriteCase cases[] = {
        {"a block that fits is only buffered", {}, 2, {}},
        {"a block that fills the buffer exactly is only buffered", {1}, 3, {}},
        {"a block that does not fit drains first", {1, 2}, 3, {{1, 2}}},
        {"an empty block changes nothing", {1, 2, 3, 4}, 0, {}},
        {"a block above the capacity drains, then goes through", {1}, 6, {{1}, block}},
    };
    for (const BlockWriteCase& test : cases) {
        SCOPED_TRACE(test.description);
        RecordingOutput inner;
        BufferedOutput output(inner, 4);
        writeBytes(output, test.before);
        output.write(block.data(), test.count);
        // Checked before the flush below, which would add a write of its own and hide when the
        // drain happened.
        EXPECT_EQ(inner.writes, test.expectedWrites);
        EXPECT_EQ(output.tell(), test.before.size() + test.count);
        output.flush();
        // Once everything is flushed, the earlier bytes must precede the block, whichever path it
        // took.
        EXPECT_EQ(inner.bytes, test.before + block.substr(0, test.count));
    }
}

TEST(BufferedOutput, FlushDrainsAndFlushesTheInnerOutput) {
    RecordingOutput inner;
    BufferedOutput output(inner, 8);
    writeBytes(output, "abc");
    output.flush();
    EXPECT_EQ(inner.writes, (Blocks{"abc"}));
    EXPECT_EQ(inner.flushes, 1);
    output.flush();
    // With nothing waiting, the second flush makes no empty write, but it still reaches the inner
    // output.
    EXPECT_EQ(inner.writes.size(), 1u);
    EXPECT_EQ(inner.flushes, 2);
}

TEST(BufferedOutput, DestructionFlushesAndLeavesTheInnerOutputOpen) {
    RecordingOutput inner;
    {
        BufferedOutput output(inner, 8);
        writeBytes(output, "abc");
        output.close();
    }
    EXPECT_EQ(inner.bytes, "abc");
    // The single flush is the destructor's, so close() on the buffer forwards neither a close nor
    // a flush.
    EXPECT_EQ(inner.flushes, 1);
    EXPECT_EQ(inner.closes, 0);
}

TEST(BufferedOutput, DestructionSwallowsAFailedDrain) {
    RecordingOutput inner;
    {
        BufferedOutput output(inner, 8);
        writeBytes(output, "abc");
        // The destructor's flush will meet this failure. It has to be caught there, because an
        // exception leaving a destructor ends the program.
        inner.failNextWrite = true;
    }
    // The waiting bytes are lost with the buffer, which is why a writer that cares calls flush()
    // beforehand.
    EXPECT_TRUE(inner.bytes.empty());
}

TEST(BufferedOutput, FailedDrainKeepsTheBufferedBytes) {
    RecordingOutput inner;
    BufferedOutput output(inner, 4);
    writeBytes(output, "abcd");
    inner.failNextWrite = true;
    // The buffer is full, so this write must drain first; the drain throws before 'e' is stored,
    // leaving just "abcd" waiting.
    EXPECT_THROW(output.write('e'), InjectedFailure);
    EXPECT_THROW(
        {
            inner.failNextWrite = true;
            output.flush();
        },
        InjectedFailure);
    // The count is cleared only after the inner write returns, so the third attempt hands over the
    // same four bytes, once.
    output.flush();
    EXPECT_EQ(inner.writes, (Blocks{"abcd"}));
    // The rejected byte was never accepted, so the caller has to write it again.
    writeBytes(output, "e");
    output.flush();
    EXPECT_EQ(inner.bytes, "abcde");
}

TEST(BufferedOutput, SizeAndResizeIgnoreBufferedBytes) {
    RecordingOutput inner;
    BufferedOutput output(inner, 8);
    writeBytes(output, "abc");
    // Three bytes are waiting, yet the size comes from the inner output, which has received none.
    EXPECT_EQ(output.size(), 0u);
    output.resize(2);  // the inner default resize pads the inner output at once
    EXPECT_EQ(inner.bytes, std::string(2, '\0'));
    output.flush();
    // The buffered bytes land after the padding, giving five bytes in all despite the resize to 2.
    EXPECT_EQ(inner.bytes, std::string(2, '\0') + "abc");
}

TEST(BufferedOutput, CopyAndFillPassThroughTheBufferInOrder) {
    ScriptedInput input("xyz");
    RecordingOutput inner;
    BufferedOutput output(inner, 8);
    writeBytes(output, "ab");
    EXPECT_EQ(output.copy(input, UNKNOWN_SIZE), 3u);
    // Copying goes through the buffer byte by byte and flushes at the end, so the waiting "ab" and
    // the copied "xyz" leave as one block.
    EXPECT_EQ(inner.writes, (Blocks{"abxyz"}));
    EXPECT_EQ(inner.flushes, 1);
    output.fill(3, '!');
    // Five bytes have been handed on and three still wait; the position counts both.
    EXPECT_EQ(output.tell(), 8u);
    output.flush();
    EXPECT_EQ(inner.bytes, "abxyz!!!");
}

// Mixed one-byte writes, block writes, fills and flushes must reach the inner output as the
// same bytes in the same order, never in a block larger than the capacity unless the caller's
// own block was.
TEST(BufferedOutput, MixedOperationsKeepTheOrderOfTheBytes) {
    std::mt19937 random(1220);
    for (std::uint32_t capacity : {1u, 3u, 16u, 100u}) {
        SCOPED_TRACE("capacity " + std::to_string(capacity));
        RecordingOutput inner;
        std::string expected;
        std::uint32_t largestCallerBlock = 0;
        {
            // The inner scope matters: destroying the buffer flushes the remaining bytes before
            // the result is compared.
            BufferedOutput output(inner, capacity);
            for (int step = 0; step < 2000; ++step) {
                switch (random() % 4) {
                    case 0: {
                        auto byte = static_cast<std::uint8_t>(random());
                        output.write(byte);
                        expected.push_back(static_cast<char>(byte));
                        break;
                    }
                    case 1: {
                        std::string block(random() % 150, '\0');
                        for (char& c : block) c = static_cast<char>(random());
                        output.write(block.data(), static_cast<std::uint32_t>(block.size()));
                        expected += block;
                        // Smaller blocks are buffered and cannot justify a large inner write, so
                        // only those that bypass the buffer raise the limit.
                        if (block.size() >= capacity)
                            largestCallerBlock = std::max<std::uint32_t>(
                                largestCallerBlock, static_cast<std::uint32_t>(block.size()));
                        break;
                    }
                    case 2: {
                        std::uint64_t count = random() % 20;
                        output.fill(count, 'f');
                        expected.append(count, 'f');
                        break;
                    }
                    default:
                        // About one step in 32 flushes, which leaves long runs where drains come
                        // from the buffer filling up.
                        if (random() % 8 == 0) output.flush();
                        break;
                }
                ASSERT_EQ(output.tell(), expected.size());
            }
        }
        EXPECT_EQ(inner.bytes, expected);
        // A drain is at most the capacity and a bypassing block is the caller's own size, so the
        // larger of the two bounds each write. With capacity 100, a block of 149 may pass whole.
        for (const std::string& block : inner.writes)
            EXPECT_LE(block.size(), std::max(capacity, largestCallerBlock));
    }
}

TEST(BufferedOutput, ZeroCapacityIsRefused) {
    RecordingOutput inner;
    // Since construction fails, the destructor does not run and no flush is attempted on the inner
    // output.
    EXPECT_EQ(testsupport::failureOf([&] { BufferedOutput output(inner, 0); }),
              (testsupport::Failure{"stream::Exception", "stream",
                                    "zero buffer size in stream::BufferedOutput"}));
}

}  // namespace
}  // namespace stream
