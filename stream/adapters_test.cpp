// The forwarding filters, the little-endian adapters and the buffered seekable input.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "errors/stream_exception.h"
#include "stream/buffered_seekable_input.h"
#include "stream/input_filter.h"
#include "stream/little_endian_input.h"
#include "stream/little_endian_output.h"
#include "stream/memory_output.h"
#include "stream/output_filter.h"
#include "stream/safe_input.h"
#include "tests/support/test_streams.h"

namespace stream {
namespace {

using fakes::RecordingOutput;
using fakes::ScriptedInput;

// Drives the thin stream wrappers over in-memory fakes, then checks the bytes that came through or
// the calls the inner stream recorded. Closing an input filter reaches its inner input, while an
// output filter forwards writes and flushes but keeps close to itself. The little-endian tests fix
// byte order, behaviour at the end of data and the route wider writes take through write8. The
// seekable tests fix how seeks, buffered reads and positions agree, including before a first seek.
TEST(Filters, ClosingAnInputFilterClosesTheInnerInputButAnOutputFilterDoesNot) {
    ScriptedInput input("ab");
    InputFilter inputFilter(input);
    EXPECT_EQ(inputFilter.read(), 'a');
    inputFilter.close();
    EXPECT_EQ(input.closes, 1);

    RecordingOutput output;
    OutputFilter outputFilter(output);
    outputFilter.write('x');
    outputFilter.flush();
    outputFilter.close();
    EXPECT_EQ(output.closes, 0);
    EXPECT_EQ(output.flushes, 1);
    EXPECT_EQ(output.bytes, "x");
}

TEST(LittleEndianInput, ReadsLowByteFirst) {
    // The explicit length is needed because the data holds a zero byte; built from the bare
    // literal, the string would end after 0x14.
    ScriptedInput inner(std::string("\x50\x4B\x03\x04\x14\x00\xff", 7));
    LittleEndianInput input(inner);
    EXPECT_EQ(input.read32(), 0x04034B50u);
    EXPECT_EQ(input.read16(), 0x0014u);
    // A data byte of 0xFF must come back as 255 and stay distinct from END_OF_STREAM, which only
    // the next read gives.
    EXPECT_EQ(input.read8(), 0xFF);
    EXPECT_EQ(input.read8(), END_OF_STREAM);
}

TEST(LittleEndianInput, EndOfDataGivesOnesUnlessOverASafeInput) {
    ScriptedInput bare(std::string("\x34\x12\x78", 3));
    LittleEndianInput unchecked(bare);
    EXPECT_EQ(unchecked.read32(), 0xFF781234u);  // the missing byte reads as 0xFF

    ScriptedInput inner(std::string("\x34\x12\x78", 3));
    SafeInput safe(inner);
    LittleEndianInput checked(safe);
    // The same three bytes now fail, because SafeInput throws at the end of data instead of
    // letting the adapter fill in ones.
    EXPECT_THROW(checked.read32(), Exception);
}

TEST(LittleEndianOutput, WritesLowByteFirst) {
    MemoryOutput inner;
    LittleEndianOutput output(inner);
    output.write32(0x06054B50);
    output.write16(0x0314);
    output.write8(0xAB);
    // The low 32 bits are the first argument, so 0x04030201 supplies bytes 01 to 04 and 0x08070605
    // the rest.
    output.write64(0x04030201, 0x08070605);
    EXPECT_EQ(inner.bytes(), std::string("\x50\x4B\x05\x06\x14\x03\xAB"
                                         "\x01\x02\x03\x04\x05\x06\x07\x08",
                                         15));
}

TEST(LittleEndianOutput, WiderWritesGoThroughTheReplacedByteSlot) {
    class Inverting final : public LittleEndianOutput {
    public:
        using LittleEndianOutput::LittleEndianOutput;
        // Only this slot is replaced; the qualified call reaches the base version and avoids
        // calling itself.
        void write8(std::uint8_t byte) override {
            LittleEndianOutput::write8(static_cast<std::uint8_t>(~byte));
        }
    };
    MemoryOutput inner;
    Inverting output(inner);
    // Uninverted, the bytes would be FF 00 00 00 00 FF 00 00; finding each one flipped shows that
    // write64 calls the virtual write8.
    output.write64(0x000000FF, 0x0000FF00);
    EXPECT_EQ(inner.bytes(), std::string("\x00\xFF\xFF\xFF\xFF\x00\xFF\xFF", 8));
}

std::string bytesUpTo(unsigned count) {
    std::string bytes;
    // The step of 7 is odd, so values repeat only after 256 bytes and a read from a nearby wrong
    // position shows.
    for (unsigned i = 0; i < count; ++i) bytes.push_back(static_cast<char>(i * 7 + 3));
    return bytes;
}

TEST(BufferedSeekableInput, SeekThenReadGivesTheByteAtThatPosition) {
    const std::string data = bytesUpTo(300);
    ScriptedInput inner(data);
    BufferedSeekableInput input(inner, 64);
    input.seek(100);
    EXPECT_EQ(inner.seeks, (std::vector<std::uint64_t>{100}));
    EXPECT_EQ(inner.requests, (std::vector<std::uint32_t>{64}));  // refilled at once
    // The byte here is 703 modulo 256, or 191; without the cast a signed char would compare as
    // negative.
    EXPECT_EQ(input.read(), static_cast<std::uint8_t>(data[100]));
    EXPECT_EQ(input.tell(), 101u);

    // Back to an earlier position: the buffer is emptied, not reused.
    input.seek(10);
    char block[4];
    EXPECT_EQ(input.read(block, 4), 4u);
    EXPECT_EQ(std::string(block, 4), data.substr(10, 4));
    EXPECT_EQ(input.tell(), 14u);
    // Skipping stops at the end: 300 bytes less the 14 already passed leaves 286.
    EXPECT_EQ(input.skip(1000), 286u);
    EXPECT_EQ(input.tell(), 300u);
    EXPECT_EQ(input.read(), END_OF_STREAM);
}

TEST(BufferedSeekableInput, BeforeTheFirstSeekPositionsCountFromConstruction) {
    const std::string data = bytesUpTo(50);
    ScriptedInput inner(data);
    inner.skip(20);
    BufferedSeekableInput input(inner, 16);
    EXPECT_EQ(input.tell(), 0u);
    EXPECT_EQ(input.read(), static_cast<std::uint8_t>(data[20]));
    EXPECT_EQ(input.tell(), 1u);
    // The size is that of the whole inner input, not of the 30 bytes left when buffering began.
    EXPECT_EQ(input.size(), 50u);
    RecordingOutput output;
    EXPECT_EQ(input.copy(output, UNKNOWN_SIZE), 29u);
    EXPECT_EQ(output.bytes, data.substr(21));
    input.close();
    EXPECT_EQ(inner.closes, 1);
}

TEST(BufferedSeekableInput, ZeroCapacityIsRefused) {
    ScriptedInput inner("abc");
    EXPECT_THROW(BufferedSeekableInput(inner, 0), Exception);
}

}  // namespace
}  // namespace stream
