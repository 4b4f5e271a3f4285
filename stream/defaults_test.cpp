// The default operations of stream::Input and stream::Output, seen through streams that
// provide only the abstract ones.
#include <gtest/gtest.h>

#include <string>

#include "errors/stream_exception.h"
#include "stream/input.h"
#include "stream/output.h"
#include "tests/support/test_failures.h"
#include "tests/support/test_streams.h"

namespace stream {
namespace {

using fakes::RecordingOutput;

// Only read() and tell(): every other operation is the default.
class BareInput final : public Input {
public:
    explicit BareInput(std::string data) : data_(std::move(data)) {}
    using Input::read;
    // The cast to uint8_t keeps a char of 0x80 or above within 0..255, so a data byte cannot come
    // out negative. At the end position_ stays put, and further reads give END_OF_STREAM again.
    int read() override {
        return position_ < data_.size() ? static_cast<std::uint8_t>(data_[position_++])
                                        : END_OF_STREAM;
    }
    std::uint64_t tell() override { return position_; }

private:
    std::string data_;
    std::size_t position_ = 0;
};

// Only write(byte) and tell(), plus a flush counter.
class BareOutput final : public Output {
public:
    // The initial bytes count as already written: tell() is the length of the string, so the
    // stream starts at that position.
    explicit BareOutput(std::string initial = "") : bytes(std::move(initial)) {}
    using Output::write;
    void write(std::uint8_t byte) override { bytes.push_back(static_cast<char>(byte)); }
    std::uint64_t tell() override { return bytes.size(); }
    void flush() override { ++flushes; }

    std::string bytes;
    int flushes = 0;
};

// Six bytes read in blocks of four give 4, then 2, then 0: a short count first, and zero once
// nothing is left.
TEST(InputDefaults, BlockReadAndSkipStopAtTheEnd) {
    BareInput input("abcdef");
    char block[4] = {};
    EXPECT_EQ(input.read(block, 4), 4u);
    EXPECT_EQ(std::string(block, 4), "abcd");
    EXPECT_EQ(input.read(block, 4), 2u);
    EXPECT_EQ(std::string(block, 2), "ef");
    EXPECT_EQ(input.read(block, 4), 0u);

    // skip(2) takes "ab" and read() takes 'c', so skip(10) finds three bytes and reports those,
    // with the position at 6.
    BareInput skipping("abcdef");
    EXPECT_EQ(skipping.skip(2), 2u);
    EXPECT_EQ(skipping.read(), 'c');
    EXPECT_EQ(skipping.skip(10), 3u);
    EXPECT_EQ(skipping.tell(), 6u);
}

TEST(InputDefaults, SizeIsUnknownAndCloseDoesNothing) {
    BareInput input("ab");
    EXPECT_EQ(input.size(), UNKNOWN_SIZE);
    input.close();
    EXPECT_EQ(input.read(), 'a');
}

TEST(InputDefaults, CopyRunsToTheEndOrTheCountAndFlushes) {
    struct Case {
        std::uint64_t count;
        std::string expected;
    };
    // BareInput has no size of its own, so for UNKNOWN_SIZE the count stays huge and the end of
    // the input stops the copy, as it does for 100. With 4 the count stops it. The output is
    // flushed once in each case.
    for (const Case& test : {Case{UNKNOWN_SIZE, "abcdef"}, Case{100, "abcdef"}, Case{4, "abcd"}}) {
        SCOPED_TRACE(test.count);
        BareInput input("abcdef");
        BareOutput output;
        EXPECT_EQ(input.copy(output, test.count), test.expected.size());
        EXPECT_EQ(output.bytes, test.expected);
        EXPECT_EQ(output.flushes, 1);
    }
}

TEST(OutputDefaults, BlockWriteFillAndSize) {
    BareOutput output;
    output.write("xyz", 3);
    output.write(nullptr, 5);  // a null block is an empty one
    output.fill(2, '-');
    EXPECT_EQ(output.bytes, "xyz--");
    // Three bytes written and two filled make 5; the null block in between added nothing.
    EXPECT_EQ(output.size(), 5u);
}

TEST(OutputDefaults, CopyTakesTheInputSizeForUnknownAndFlushes) {
    fakes::ScriptedInput input("abcdef");
    input.read();  // the count becomes the whole size, more than is left: the end stops it
    BareOutput output;
    EXPECT_EQ(output.copy(input, UNKNOWN_SIZE), 5u);
    EXPECT_EQ(output.bytes, "bcdef");
    EXPECT_EQ(output.flushes, 1);

    fakes::ScriptedInput counted("abcdef");
    BareOutput limited;
    EXPECT_EQ(limited.copy(counted, 2), 2u);
    EXPECT_EQ(limited.bytes, "ab");
    // A copy with a count must not read ahead: after two bytes the next one in the input is still
    // 'c'.
    EXPECT_EQ(counted.read(), 'c');
}

TEST(OutputDefaults, ResizeGrowsWithZerosAndRefusesToShrink) {
    struct Case {
        std::uint64_t newSize;
        std::string expected;
        bool refused;
    };
    const std::string ten = "0123456789";
    // From ten bytes, a size of 10 changes nothing, 12 appends two zero bytes and 9 is refused.
    const Case cases[] = {
        {10, ten, false},
        {12, ten + std::string(2, '\0'), false},
        {9, ten, true},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.newSize);
        BareOutput output(ten);
        if (test.refused) {
            EXPECT_EQ(testsupport::failureOf([&] { output.resize(test.newSize); }),
                      (testsupport::Failure{
                          "stream::Exception", "stream",
                          "default stream::Output::resize() cannot truncate its stream"}));
        } else {
            output.resize(test.newSize);
        }
        // This also runs after the refusal, where the ten bytes must still be there unchanged.
        EXPECT_EQ(output.bytes, test.expected);
    }
}

}  // namespace
}  // namespace stream
