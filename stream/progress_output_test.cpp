// stream::ProgressOutput: when listeners hear, what they are told, and what is not counted.
#include "stream/progress_output.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "stream/buffered_output.h"
#include "stream/discarding_output.h"
#include "tests/support/test_streams.h"

namespace stream {
namespace {

using fakes::RecordingOutput;
using fakes::ScriptedInput;

// The tests put a ProgressOutput over an inner output, write through it and compare the reported
// positions with tell() and the bytes that arrived. The listener stores each event before it runs
// its optional action, so an event is on record even when the action throws. Through that action a
// test can also change the listener list in the middle of a report. Listeners are held by address
// and must stay alive while writes can still report to them.
class RecordingListener final : public ProgressListener {
public:
    void onProgress(const ProgressEvent& event) override {
        done.push_back(event.done);
        totals.push_back(event.total);
        if (action) action();
    }
    std::vector<std::uint64_t> done;
    std::vector<std::uint64_t> totals;
    std::function<void()> action;
};

TEST(ProgressOutput, ReportsOnceTheIntervalIsReached) {
    RecordingOutput inner;
    ProgressOutput output(inner, 4, 0);
    RecordingListener listener;
    output.addListener(listener);
    for (char c : std::string("abcde")) output.write(static_cast<std::uint8_t>(c));
    // The fourth byte triggers the report and the fifth starts a new count, which is why tell() is
    // already 5.
    EXPECT_EQ(listener.done, (std::vector<std::uint64_t>{4}));
    EXPECT_EQ(listener.totals, (std::vector<std::uint64_t>{UNKNOWN_SIZE}));
    EXPECT_EQ(output.tell(), 5u);
    EXPECT_EQ(inner.bytes, "abcde");
    for (char c : std::string("fgh")) output.write(static_cast<std::uint8_t>(c));
    // One byte was pending from "abcde", so "fgh" brings the count to 4 and the report to position
    // 8.
    EXPECT_EQ(listener.done, (std::vector<std::uint64_t>{4, 8}));
}

TEST(ProgressOutput, OverABufferedOutputBytesWaitInItsBuffer) {
    RecordingOutput file;
    BufferedOutput buffered(file, 8);
    ProgressOutput output(buffered, 4, 0);
    RecordingListener listener;
    output.addListener(listener);
    for (char c : std::string("abcde")) output.write(static_cast<std::uint8_t>(c));
    output.write("fghij", 5);
    // Single bytes and blocks share one counter: "e" leaves 1 pending, the block of 5 makes it 6,
    // and the report gives position 10.
    EXPECT_EQ(listener.done, (std::vector<std::uint64_t>{4, 10}));
    EXPECT_EQ(buffered.tell(), 10u);
    EXPECT_EQ(file.writes, (std::vector<std::string>{"abcde"}));  // the block did not fit
    output.flush();
    // The flush passes through the filter to the buffer, which then hands on the "fghij" it was
    // still holding.
    EXPECT_EQ(file.bytes, "abcdefghij");
}

TEST(ProgressOutput, FillAndCopyAreForwardedUncounted) {
    RecordingOutput inner;
    ProgressOutput output(inner, 4, 0);
    RecordingListener listener;
    output.addListener(listener);
    output.write('a');
    output.fill(10, '-');
    ScriptedInput input("xyzxyz");
    EXPECT_EQ(output.copy(input, UNKNOWN_SIZE), 6u);
    // Only the single 'a' counts. Had the 10 filled or 6 copied bytes been added, the interval of
    // 4 would have been passed and the listener called.
    EXPECT_EQ(output.tell(), 1u);
    EXPECT_TRUE(listener.done.empty());
    EXPECT_EQ(inner.bytes, "a----------xyzxyz");
    EXPECT_EQ(inner.flushes, 1);  // the copy flushed
}

TEST(ProgressOutput, BlockWritesReportOnceWithoutCarryingTheExcess) {
    struct Case {
        const char* description;
        std::vector<std::uint32_t> blocks;
        std::vector<std::uint64_t> reports;
    };
    // Positions start at 100. In {6, 3, 1} the 6 reports 106 and clears the count, so 3 stays
    // silent and 1 completes the next 4 at 110. Carrying the excess of 2 over would have reported
    // at 109 instead.
    const Case cases[] = {
        {"a block of more than twice the interval gives one report", {10}, {110}},
        {"blocks reaching the interval together", {3, 1, 2, 2}, {104, 108}},
        {"the excess is not carried over", {6, 3, 1}, {106, 110}},
        {"short of the interval", {1, 2}, {}},
    };
    const std::string data(64, 'x');
    for (const Case& test : cases) {
        SCOPED_TRACE(test.description);
        RecordingOutput inner;
        ProgressOutput output(inner, 4, 100);
        RecordingListener listener;
        output.addListener(listener);
        std::uint64_t written = 0;
        for (std::uint32_t block : test.blocks) {
            output.write(data.data(), block);
            written += block;
        }
        EXPECT_EQ(listener.done, test.reports);
        EXPECT_EQ(output.tell(), 100 + written);
        EXPECT_EQ(inner.bytes.size(), written);
    }
}

TEST(ProgressOutput, AHugeBlockDoesNotWrapTheCounter) {
    // An inner output that accepts a block without looking at it.
    DiscardingOutput inner(DiscardingOutput::Reading::Nothing);
    ProgressOutput output(inner, 16384, 0);
    RecordingListener listener;
    output.addListener(listener);
    const std::string data(100, 'x');
    output.write(data.data(), 100);
    output.write(data.data(), 0xFFFFFFF0u);  // the buffer is never read by the inner output
    // 100 + 0xFFFFFFF0 is 0x100000054. A 32-bit counter would wrap to 0x54, or 84, which is below
    // the interval, and no report would come.
    EXPECT_EQ(listener.done, (std::vector<std::uint64_t>{0x100000054u}));
}

TEST(ProgressOutput, ListenersHearInOrderAndMayChangeTheListDuringAReport) {
    RecordingOutput inner;
    ProgressOutput output(inner, 1, 0);
    RecordingListener first, second, late;
    output.addListener(first);
    output.addListener(second);
    // A second entry for the same listener is kept, so it hears each report twice until
    // removeListener() drops both entries at once.
    output.addListener(first);
    std::vector<const char*> order;
    first.action = [&] { order.push_back("first"); };
    second.action = [&] {
        order.push_back("second");
        output.removeListener(first);  // still heard in this report: the list was copied
        output.addListener(late);      // first heard in the next report
    };
    output.write('a');
    EXPECT_EQ(order, (std::vector<const char*>{"first", "second", "first"}));
    EXPECT_TRUE(late.done.empty());
    // Without its action, the second report leaves the list alone and adds nothing more to order.
    second.action = nullptr;
    output.write('b');
    // Both events date from the first report, one for each entry; the second report reaches only
    // second and late.
    EXPECT_EQ(first.done.size(), 2u);
    EXPECT_EQ(second.done, (std::vector<std::uint64_t>{1, 2}));
    EXPECT_EQ(late.done, (std::vector<std::uint64_t>{2}));
}

TEST(ProgressOutput, AListenerExceptionLeavesTheWriteAfterTheBytes) {
    RecordingOutput inner;
    ProgressOutput output(inner, 2, 0);
    RecordingListener listener;
    listener.action = [] { throw fakes::InjectedFailure(); };
    output.addListener(listener);
    output.write('a');
    EXPECT_THROW(output.write('b'), fakes::InjectedFailure);
    EXPECT_EQ(inner.bytes, "ab");
    // The position is the same whether or not the report succeeds, because the two pending bytes
    // are still part of the sum.
    EXPECT_EQ(output.tell(), 2u);
    // The failed report did not restart the count, so the next write reports again.
    listener.action = nullptr;
    output.write('c');
    // The 2 was stored before the action threw. The count then stood at 2, so 'c' makes it 3 and
    // reports at once, although the interval is 2.
    EXPECT_EQ(listener.done, (std::vector<std::uint64_t>{2, 3}));
}

TEST(ProgressOutput, ForwardsSizeResizeAndFlushButNotClose) {
    RecordingOutput inner;
    ProgressOutput output(inner, 4, 0);
    output.resize(3);
    // size() asks the inner output, so it sees the three added bytes that tell() leaves out.
    EXPECT_EQ(output.size(), 3u);
    output.flush();
    output.close();
    EXPECT_EQ(inner.flushes, 1);
    EXPECT_EQ(inner.closes, 0);
    EXPECT_EQ(output.tell(), 0u);  // the padding went around the counter
}

}  // namespace
}  // namespace stream
