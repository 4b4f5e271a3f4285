// The decoder frame: the copy of the stored method, CRC-32 and progress through the chain,
// cancellation from a progress handler, and the Deflate decoder end to end.
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "codecs/copy_decompressor.h"
#include "codecs/method_decoder.h"
#include "engine/engine.h"
#include "errors/corvalt5_exception.h"
#include "tests/support/test_corpus_entries.h"
#include "tests/support/test_failures.h"
#include "tests/support/test_streams.h"

namespace {

using stream::fakes::RecordingOutput;
using stream::fakes::ScriptedInput;

// The fixed seed makes each run use the same bytes. They take only the values 0 to 199, which
// leaves Deflate a little to gain from Huffman coding.
std::string randomBytes(std::size_t n, unsigned seed) {
    std::mt19937 gen(seed);
    std::string s(n, '\0');
    for (char& c : s) c = static_cast<char>(gen() % 200);
    return s;
}

struct ProgressLog {
    std::vector<std::uint32_t> positions;
    int answerFalseAt = -1;  // index of the report to answer "stop", or -1
};

// The position is stored before the answer is chosen, so the refused report is in the log too. Its
// index is the new size minus 1, which is at least 0, so an answerFalseAt of -1 matches no report.
bool recordProgress(std::uint32_t position, void* userData) {
    auto* log = static_cast<ProgressLog*>(userData);
    log->positions.push_back(position);
    return static_cast<int>(log->positions.size()) - 1 != log->answerFalseAt;
}

std::string zlibRawDeflate(const std::string& data) {
    z_stream z{};
    // Negative window bits make zlib write a raw Deflate stream, without its header and trailer,
    // as ZIP entries hold it; 15 stands for a 32 KiB window.
    deflateInit2(&z, 6, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
    // deflateBound() gives room for the whole result, so a single deflate() call with Z_FINISH can
    // complete the stream.
    std::string out(deflateBound(&z, data.size()) + 16, '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    z.avail_in = static_cast<uInt>(data.size());
    z.next_out = reinterpret_cast<Bytef*>(&out[0]);
    z.avail_out = static_cast<uInt>(out.size());
    deflate(&z, Z_FINISH);
    // Cuts the spare room off; otherwise its zero bytes would follow the stream as if they were
    // input.
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

class DecoderTest : public ::testing::Test {
protected:
    DecoderTest() { engine.progress.connect(recordProgress, &log); }

    engine5::Engine engine;
    ProgressLog log;
};

TEST_F(DecoderTest, StoredEntryOf70000BytesReportsOnceAndGivesTheCrc) {
    const std::string data = randomBytes(70000, 1);
    // The text after the entry shows that the copy ends at inputSize and not at the end of the
    // input.
    ScriptedInput input(data + "trailing bytes of the next record");
    RecordingOutput output;
    algorithm::StoredDecoder decoder(engine);
    decoder.progressPosition.set(1000);
    decoder.inputSize.set(70000);
    decoder.process(input, output);

    EXPECT_TRUE(output.bytes == data);
    EXPECT_EQ(decoder.crc.read(), testcorpus::crc32Of(data));
    EXPECT_EQ(decoder.progressPosition.read(), 71000u);
    // One report after the first block of 65,536 bytes; the 4,464 after it stay below the
    // interval.
    EXPECT_EQ(log.positions, std::vector<std::uint32_t>{1000 + 65536});
}

TEST_F(DecoderTest, ProgressPositionsAreTheLow32Bits) {
    const std::string data = randomBytes(70000, 2);
    ScriptedInput input(data);
    RecordingOutput output;
    algorithm::StoredDecoder decoder(engine);
    // The base lies 16 below 2^32, so the first report, at 65,536 bytes, crosses the 32-bit limit
    // and arrives as 65,520. The 64-bit counter checked below does not wrap.
    decoder.progressPosition.set(0x100000000ull - 16);
    decoder.inputSize.set(data.size());
    decoder.process(input, output);
    EXPECT_EQ(log.positions, std::vector<std::uint32_t>{65536 - 16});
    EXPECT_EQ(decoder.progressPosition.read(), 0x100000000ull - 16 + 70000);
}

TEST_F(DecoderTest, EmptyStoredEntry) {
    ScriptedInput input("");
    RecordingOutput output;
    algorithm::StoredDecoder decoder(engine);
    decoder.progressPosition.set(5);
    // A leftover value, to show that process() stores a CRC even when no byte passes: the expected
    // 0 cannot come from an untouched field.
    decoder.crc.set(0x12345678);
    decoder.inputSize.set(0);
    decoder.process(input, output);
    EXPECT_EQ(decoder.crc.read(), 0u);
    EXPECT_EQ(decoder.progressPosition.read(), 5u);
    EXPECT_TRUE(log.positions.empty());

    // The copy itself: one block read of 0 bytes and one write of 0 bytes.
    ScriptedInput direct("abc");
    // Without the frame around it, the recorder sees the decompressor's own calls. The three bytes
    // on offer must stay unread, since the size is 0.
    RecordingOutput directOutput;
    algorithm::CopyDecompressor copy(65536);
    EXPECT_EQ(copy.process(direct, directOutput, 0), 0u);
    EXPECT_EQ(direct.requests, std::vector<std::uint32_t>{0});
    EXPECT_EQ(directOutput.writes, std::vector<std::string>{""});
    EXPECT_EQ(directOutput.flushes, 1);
}

TEST(Decompressor, BaseVersionsCopyByteByByteAndFlush) {
    // A decompressor that replaces only the sized slot: the unsized one keeps the base copy.
    class SizedOnly final : public algorithm::Decompressor {
    public:
        using Decompressor::process;
        // 999 is a marker: if the unsized base version went through this override, the call below
        // would return it instead of 3.
        std::uint64_t process(stream::Input&, stream::Output&, std::uint64_t) override {
            return 999;
        }
    };
    ScriptedInput input("abcdef");
    RecordingOutput output;
    algorithm::Decompressor base;
    EXPECT_EQ(base.process(input, output, 4), 4u);
    EXPECT_EQ(output.bytes, "abcd");
    EXPECT_EQ(output.flushes, 1);
    // The second call goes on where the first stopped, at "ef". It asks for 10 bytes and finds 2,
    // so the result counts the bytes copied, not those requested, and the end of the input is no
    // error.
    EXPECT_EQ(base.process(input, output, 10), 2u);
    EXPECT_EQ(output.bytes, "abcdef");
    EXPECT_TRUE(output.writes.empty());  // one-byte writes only

    ScriptedInput again("xyz");
    RecordingOutput unsized;
    SizedOnly sizedOnly;
    EXPECT_EQ(sizedOnly.process(again, unsized), 3u);
    EXPECT_EQ(unsized.bytes, "xyz");
}

TEST(CopyDecompressor, ShortBlockReadsDoNotEndTheCopy) {
    const std::string data = randomBytes(70000, 3);
    // The sizes are, in order: exactly the input, unknown, less than one short read, and more than
    // the input holds. Only the third stops before the input ends; the last returns 70,000 without
    // failing.
    struct Case {
        std::uint64_t size;
        std::size_t copied;
    } cases[] = {{70000, 70000}, {stream::UNKNOWN_SIZE, 70000}, {100, 100}, {90000, 70000}};
    for (const Case& c : cases) {
        // A block read of 65,536 bytes comes back with 1,000, so the copy has to go on until a
        // read delivers nothing or the size is reached.
        ScriptedInput input(data, 1000);  // every block read delivers at most 1,000 bytes
        RecordingOutput output;
        algorithm::CopyDecompressor copy(65536);
        EXPECT_EQ(copy.process(input, output, c.size), c.copied);
        EXPECT_TRUE(output.bytes == data.substr(0, c.copied)) << c.size;
    }
}

TEST_F(DecoderTest, StopAnswerEndsTheEntryAfterTheWrittenBytes) {
    const std::string data = randomBytes(200000, 4);
    ScriptedInput input(data);
    RecordingOutput output;
    algorithm::StoredDecoder decoder(engine);
    decoder.progressPosition.set(7);
    // A recognisable value that must survive, because the cancelled process() never gets as far as
    // storing a CRC.
    decoder.crc.set(0xABCD);
    decoder.inputSize.set(data.size());
    // Refuses the very first report, which comes after the first block of 65,536 bytes.
    log.answerFalseAt = 0;
    EXPECT_EQ(testsupport::failureOf([&] { decoder.process(input, output); }),
              (testsupport::Failure{"corvalt5::exception::Evacuation", "Evacuation", ""}));
    EXPECT_EQ(decoder.crc.read(), 0xABCDu);
    EXPECT_EQ(decoder.progressPosition.read(), 7u);
    // The block had been written before its report was raised, so it stays in the output although
    // the entry was cancelled; nothing of the second block follows.
    EXPECT_TRUE(output.bytes == data.substr(0, 65536));
}

TEST_F(DecoderTest, DeflateEntryThroughTheWholeFrame) {
    const std::string data = randomBytes(200000, 5);
    // Inflate finds the end in the stream itself, so the text after it must not reach the output,
    // even though no input size is set.
    ScriptedInput input(zlibRawDeflate(data) + "next local header");
    RecordingOutput output;
    algorithm::DeflateDecoder decoder(engine);
    decoder.progressPosition.set(100);
    decoder.outputSize.set(1);  // not read by Deflate
    decoder.process(input, output);

    EXPECT_TRUE(output.bytes == data);
    EXPECT_EQ(decoder.crc.read(), testcorpus::crc32Of(data));
    EXPECT_EQ(decoder.progressPosition.read(), 200100u);
    // Inflate writes whole windows of 32,768 bytes, each above the interval, then 3,392.
    std::vector<std::uint32_t> expected;
    // 200,000 bytes are 6 windows of 32,768 and a rest of 3,392. The reports run from 32,868 to
    // 196,708; the rest is below the interval of 16,384 and brings no seventh.
    for (std::uint32_t k = 1; k <= 6; ++k) expected.push_back(100 + 32768 * k);
    EXPECT_EQ(log.positions, expected);
}

TEST_F(DecoderTest, DeflateErrorLeavesCountersAlone) {
    // 0x07 is 111 in binary, read from the low end: one bit for the final block, then two bits for
    // type 3, which Deflate reserves.
    ScriptedInput input(std::string("\x07", 1));  // final block of type 3
    RecordingOutput output;
    algorithm::DeflateDecoder decoder(engine);
    decoder.progressPosition.set(9);
    EXPECT_EQ(testsupport::failureOf([&] { decoder.process(input, output); }),
              (testsupport::Failure{"algorithm::Exception", "algorithm",
                                    "bad block type in Decompressor"}));
    // The error leaves process() before the counter is advanced, so the base set above is still
    // there.
    EXPECT_EQ(decoder.progressPosition.read(), 9u);
}

}  // namespace
