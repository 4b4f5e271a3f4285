// The legacy methods' decoders in the decoder frame: each hands its decompressor the size the
// ZIP reader sets for it (the compressed size for Shrink, the uncompressed size for Reduce
// and Implode), Implode its two flags in their order, and the frame gives the CRC-32 (checked
// against zlib's) and advances the byte count.

#include <gtest/gtest.h>

#include <string>

#include "codecs/method_decoder.h"
#include "engine/engine.h"
#include "stream/memory_input.h"
#include "tests/support/test_bit_writer.h"
#include "tests/support/test_corpus_entries.h"
#include "tests/support/test_implode_encoder.h"
#include "tests/support/test_streams.h"

namespace {

using legacytest::ImplodeWriter;
using stream::fakes::RecordingOutput;
using testsupport::BitWriter;

struct Decoded {
    std::string bytes;
    std::uint32_t crc;
    std::uint64_t progressPosition;
};

Decoded run(algorithm::MethodDecoder& decoder, const std::string& stream) {
    stream::MemoryInput input(stream);
    RecordingOutput output;
    decoder.progressPosition.set(500);
    decoder.process(input, output);
    return {output.bytes, decoder.crc.read(), decoder.progressPosition.read()};
}

TEST(LegacyDecoders, ShrinkDecodesTheCompressedSizeAndNoMore) {
    // 97, 98, 257 in 9-bit codes, then bytes of whatever follows the entry.
    const std::string stream = BitWriter().bits(97, 9).bits(98, 9).bits(257, 9).bytes();
    engine5::Engine engine;
    algorithm::ShrinkDecoder decoder(engine);
    decoder.inputSize.set(stream.size());
    decoder.outputSize.set(1);  // not the size Shrink goes by
    const Decoded result = run(decoder, stream + "\xAA\x55\xAA\x55");
    EXPECT_EQ(result.bytes, "abab");
    EXPECT_EQ(result.crc, testcorpus::crc32Of("abab"));
    EXPECT_EQ(result.progressPosition, 504u);
}

TEST(LegacyDecoders, ReduceProducesTheUncompressedSizeWithItsFactor) {
    // Empty follower sets, then 'A' and a factor-1 copy of 8 bytes from distance 1; with
    // another factor 0x05 would not be length 5.
    BitWriter writer;
    for (int i = 0; i < 256; ++i) writer.bits(0, 6);
    const std::string stream = writer.byte('A').byte(0x90).byte(0x05).byte(0x00).bytes();
    engine5::Engine engine;
    algorithm::ReduceDecoder decoder(engine, 1);
    decoder.outputSize.set(9);
    decoder.inputSize.set(2);  // not the size Reduce goes by
    const Decoded result = run(decoder, stream);
    EXPECT_EQ(result.bytes, std::string(9, 'A'));
    EXPECT_EQ(result.crc, testcorpus::crc32Of(std::string(9, 'A')));
    EXPECT_EQ(result.progressPosition, 509u);
}

TEST(LegacyDecoders, ImplodeTakesTheLiteralTreeFlagFirst) {
    // Three trees and the 4 KiB window: a coded 'q' and a match of 3 + 1 with low bits 0.
    // With the flags swapped the stream would be read without a literal tree.
    const std::string stream = ImplodeWriter(true, false).literal('q').matchFields(0, 0, 1).bytes();
    engine5::Engine engine;
    algorithm::ImplodeDecoder decoder(engine, true, false);
    decoder.outputSize.set(5);
    const Decoded result = run(decoder, stream);
    EXPECT_EQ(result.bytes, "qqqqq");
    EXPECT_EQ(result.crc, testcorpus::crc32Of("qqqqq"));
    EXPECT_EQ(result.progressPosition, 505u);
}

}  // namespace
