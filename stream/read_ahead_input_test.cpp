// The extraction's read-ahead over the archive: what it asks of the inner input.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "errors/stream_exception.h"
#include "stream/read_ahead_input.h"
#include "stream/safe_input.h"
#include "tests/support/test_streams.h"

namespace stream {
namespace {

using fakes::ScriptedInput;

std::string bytesUpTo(unsigned count) {
    std::string bytes;
    for (unsigned i = 0; i < count; ++i) bytes.push_back(static_cast<char>(i * 7 + 3));
    return bytes;
}

TEST(ReadAheadInput, SeeksInsideTheBufferAskNothingOfTheInnerInput) {
    const std::string data = bytesUpTo(300);
    ScriptedInput inner(data);
    inner.seek(40);
    inner.seeks.clear();
    ReadAheadInput input(inner, 64);
    EXPECT_EQ(input.tell(), 40u);
    EXPECT_TRUE(inner.requests.empty());  // nothing read before it is needed

    EXPECT_EQ(input.read(), static_cast<std::uint8_t>(data[40]));
    EXPECT_EQ(inner.requests, (std::vector<std::uint32_t>{64}));
    // Back and forth within the 64 bytes at 40, the end of them included.
    input.seek(100);
    EXPECT_EQ(input.read(), static_cast<std::uint8_t>(data[100]));
    input.seek(41);
    EXPECT_EQ(input.read(), static_cast<std::uint8_t>(data[41]));
    input.seek(104);
    EXPECT_EQ(input.tell(), 104u);
    EXPECT_TRUE(inner.seeks.empty());
    EXPECT_EQ(inner.requests.size(), 1u);

    // Read on from the end of the buffer: the next inner read follows on without a seek.
    EXPECT_EQ(input.read(), static_cast<std::uint8_t>(data[104]));
    EXPECT_TRUE(inner.seeks.empty());
    EXPECT_EQ(inner.requests, (std::vector<std::uint32_t>{64, 64}));
}

TEST(ReadAheadInput, AJumpSeeksTheInnerInputOnlyWhenBytesAreNeeded) {
    const std::string data = bytesUpTo(300);
    ScriptedInput inner(data);
    ReadAheadInput input(inner, 16);
    EXPECT_EQ(input.read(), static_cast<std::uint8_t>(data[0]));
    input.seek(200);
    input.seek(250);
    EXPECT_TRUE(inner.seeks.empty());
    EXPECT_EQ(input.tell(), 250u);
    EXPECT_EQ(input.read(), static_cast<std::uint8_t>(data[250]));
    EXPECT_EQ(inner.seeks, (std::vector<std::uint64_t>{250}));
    // Before the start of the buffer is outside it as well.
    input.seek(10);
    char block[4];
    EXPECT_EQ(input.read(block, 4), 4u);
    EXPECT_EQ(std::string(block, 4), data.substr(10, 4));
    EXPECT_EQ(inner.seeks, (std::vector<std::uint64_t>{250, 10}));
}

// What each refill asks for: a header's worth after a far jump, more after each jump a little
// ahead, the whole buffer when reading goes on from its end.
TEST(ReadAheadInput, RefillsAfterAJumpStartSmallAndGrowOverNearbyJumps) {
    const std::string data = bytesUpTo(200000);
    ScriptedInput inner(data);
    ReadAheadInput input(inner, 16384);
    input.seek(50000);
    EXPECT_EQ(input.read(), static_cast<std::uint8_t>(data[50000]));
    input.seek(50000 + 4096 + 100);
    EXPECT_EQ(input.read(), static_cast<std::uint8_t>(data[54196]));
    input.seek(54196 + 8192 + 10);
    EXPECT_EQ(input.read(), static_cast<std::uint8_t>(data[62398]));
    EXPECT_EQ(input.skip(16383), 16383u);  // to the end of the buffer, then on from there
    EXPECT_EQ(input.read(), static_cast<std::uint8_t>(data[78782]));
    input.seek(10);
    EXPECT_EQ(input.read(), static_cast<std::uint8_t>(data[10]));
    EXPECT_EQ(inner.requests, (std::vector<std::uint32_t>{4096, 8192, 16384, 16384, 4096}));
    EXPECT_EQ(inner.seeks, (std::vector<std::uint64_t>{50000, 54196, 62398, 10}));
}

// A limit that counts requests (the reader bounds each entry so) loses nothing over it: an
// inner input that delivers a few bytes per call is asked again until the request is met.
TEST(ReadAheadInput, BlockReadsDeliverEverythingUpToTheEnd) {
    const std::string data = bytesUpTo(300);
    ScriptedInput inner(data, 5);
    ReadAheadInput input(inner, 32);
    std::string got(200, '\0');
    EXPECT_EQ(input.read(&got[0], 10), 10u);     // through the buffer
    EXPECT_EQ(input.read(&got[10], 10), 10u);
    EXPECT_EQ(input.read(&got[20], 100), 100u);  // the rest of it, then straight past it
    EXPECT_EQ(got.substr(0, 120), data.substr(0, 120));
    EXPECT_EQ(input.tell(), 120u);
    EXPECT_EQ(input.read(), static_cast<std::uint8_t>(data[120]));

    input.seek(290);
    EXPECT_EQ(input.read(&got[0], 64), 10u);
    EXPECT_EQ(got.substr(0, 10), data.substr(290));
    EXPECT_EQ(input.read(), END_OF_STREAM);
    EXPECT_EQ(input.tell(), 300u);
}

// A copy loop in blocks of the buffer's size that starts in the middle of the buffer: the
// rest of its first block and every later one are read straight into the caller's memory;
// small reads are buffered again, from where the large ones stopped.
TEST(ReadAheadInput, LargeBlocksGoPastTheBuffer) {
    const std::string data = bytesUpTo(300);
    ScriptedInput inner(data);
    ReadAheadInput input(inner, 64);
    std::string got(64, '\0');
    EXPECT_EQ(input.read(&got[0], 20), 20u);  // records: through the buffer
    EXPECT_EQ(input.read(&got[0], 20), 20u);
    EXPECT_EQ(input.read(&got[0], 64), 64u);  // 24 buffered, the other 40 straight
    EXPECT_EQ(got, data.substr(40, 64));
    EXPECT_EQ(input.read(&got[0], 64), 64u);
    EXPECT_EQ(got, data.substr(104, 64));
    EXPECT_EQ(input.read(&got[0], 10), 10u);
    EXPECT_EQ(got.substr(0, 10), data.substr(168, 10));
    EXPECT_EQ(input.read(), static_cast<std::uint8_t>(data[178]));
    EXPECT_EQ(inner.requests, (std::vector<std::uint32_t>{64, 40, 64, 64}));
    EXPECT_TRUE(inner.seeks.empty());
}

TEST(ReadAheadInput, RecordsAcrossTheBufferEndAndSkips) {
    const std::string data = bytesUpTo(100);
    ScriptedInput inner(data);
    ReadAheadInput input(inner, 8);
    input.seek(5);
    EXPECT_EQ(input.read(), static_cast<std::uint8_t>(data[5]));
    SafeInput safe(input);
    char record[10];
    EXPECT_EQ(safe.read(record, 10), 10u);  // 7 bytes buffered, 3 after a refill
    EXPECT_EQ(std::string(record, 10), data.substr(6, 10));
    EXPECT_EQ(input.skip(50), 50u);
    EXPECT_EQ(input.tell(), 66u);
    EXPECT_EQ(input.read(), static_cast<std::uint8_t>(data[66]));
    EXPECT_EQ(input.skip(1000), 33u);
    EXPECT_THROW(safe.read(record, 1), Exception);
    EXPECT_EQ(input.size(), 100u);
}

TEST(ReadAheadInput, ZeroCapacityIsRefused) {
    ScriptedInput inner("abc");
    EXPECT_THROW(ReadAheadInput(inner, 0), Exception);
}

}  // namespace
}  // namespace stream
