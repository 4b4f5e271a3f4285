// The method table as the reader uses it: for every method the stub decodes, the row's
// factory builds a decoder that, given the one size the row names, turns a hand-made stream
// into its hand-computed bytes. A wrong factory (a Reduce factor, Implode's flags in the
// wrong order) or a wrong size column (a decoder told the size it does not run for decodes
// nothing) gives other bytes.
#include "codecs/method_table.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>

#include "codecs/decoder_buffers.h"
#include "engine/engine.h"
#include "stream/memory_input.h"
#include "tests/support/test_bit_writer.h"
#include "tests/support/test_corpus_entries.h"
#include "tests/support/test_hex.h"
#include "tests/support/test_implode_encoder.h"
#include "tests/support/test_lzma_streams.h"
#include "tests/support/test_streams.h"

namespace {

using legacytest::ImplodeWriter;
using stream::fakes::RecordingOutput;
using testsupport::BitWriter;

struct MethodCase {
    const char* description;
    std::uint16_t method;
    std::uint16_t flags;
    std::string stream;  // the entry's compressed data
    std::uint64_t uncompressedSize;
    std::string expected;
    // What follows the entry's data in an archive: the next local header. Methods that read
    // to the end of their data (xz's streams, what follows LZMA's marker) see none: the reader
    // cuts their input at the compressed size.
    std::string trailer = "PK\x03\x04";
};

// Reduce with all 256 follower sets empty (every byte is then 8 plain bits): "abcdefgh",
// then the escape 0x90 with 0x75 and a distance byte of 0. Each factor splits 0x75 into a
// length part (its low 7, 6, 5 or 4 bits) and the distance's high byte (the bits above):
//   factor 1: length 0x75 + 3 = 120, distance 1: the 'h' again and again
//   factor 2: length 0x35 + 3 = 56, distance 1 * 256 + 1: all before the start, zeros
//   factor 3: length 0x15 + 3 = 24, distance 3 * 256 + 1: zeros
//   factor 4: length 0x05 + 3 = 8, distance 7 * 256 + 1: zeros
std::string reduceStream() {
    BitWriter writer;
    for (int i = 0; i < 256; ++i) writer.bits(0, 6);
    return writer.raw("abcdefgh").byte(0x90).byte(0x75).byte(0x00).bytes();
}

std::string deflate64Stream() {
    BitWriter writer;
    writer.bits(1, 1).bits(1, 2);  // final, fixed
    testsupport::fixedLiteral(writer, 'a');
    testsupport::fixedLiteral(writer, 285);
    writer.bits(997, 16).code(0, 5);  // distance code 0: distance 1
    testsupport::fixedLiteral(writer, 256);
    return writer.bytes();
}

const MethodCase CASES[] = {
    {"stored", format::zip::METHOD_STORED, 0, "hello", 5, "hello"},
    // 9-bit codes 97, 98 and 257, the first code Shrink adds ("ab").
    {"Shrink", format::zip::METHOD_SHRUNK, 0,
     BitWriter().bits(97, 9).bits(98, 9).bits(257, 9).bytes(), 4, "abab"},
    {"Reduce, factor 1", format::zip::METHOD_REDUCED_1, 0, reduceStream(), 128,
     "abcdefgh" + std::string(120, 'h')},
    {"Reduce, factor 2", format::zip::METHOD_REDUCED_2, 0, reduceStream(), 64,
     "abcdefgh" + std::string(56, '\0')},
    {"Reduce, factor 3", format::zip::METHOD_REDUCED_3, 0, reduceStream(), 32,
     "abcdefgh" + std::string(24, '\0')},
    {"Reduce, factor 4", format::zip::METHOD_REDUCED_4, 0, reduceStream(), 16,
     "abcdefgh" + std::string(8, '\0')},
    // A literal 'q', then a match from distance 1 of length code 1: 3 + 1 bytes with the
    // literal tree, 2 + 1 without. Read with the other flag, the trees or the low distance
    // bits are taken from the wrong places.
    {"Implode, literal tree, 4 KiB window", format::zip::METHOD_IMPLODED,
     format::zip::FLAG_LITERAL_TREE,
     ImplodeWriter(true, false).literal('q').matchFields(0, 0, 1).bytes(), 5, "qqqqq"},
    {"Implode, no literal tree, 8 KiB window", format::zip::METHOD_IMPLODED,
     format::zip::FLAG_LARGE_WINDOW,
     ImplodeWriter(false, true).literal('q').matchFields(0, 0, 1).bytes(), 4, "qqqq"},
    // One final stored block: length 5 and its complement, then the bytes.
    {"Deflate", format::zip::METHOD_DEFLATED, 0, std::string("\x01\x05\x00\xFA\xFF", 5) + "hello",
     5, "hello"},
    // A fixed block: 'a', then length symbol 285 with 16 extra bits of 997 (1,000 bytes) from
    // distance 1; Deflate would read 285 as 258 and the extra bits as codes.
    {"Deflate64", format::zip::METHOD_DEFLATE64, 0, deflate64Stream(), 1001,
     std::string(1001, 'a')},
    // libbz2's stream of "first " at level 9; it ends by itself, before the next header.
    {"bzip2", format::zip::METHOD_BZIP2, 0,
     testsupport::fromHex("425a6839314159265359a4639dbb0000009180400001201c00200021800c03272e"
                          "e2ee48a70a12148c73b760"),
     6, "first "},
    // "ppmd " 60 times as 7-Zip writes it (order 4, 1 MiB, restart), with its end mark: the
    // decoder stops at the size, so a row without it would decode nothing, and a size beyond
    // the entry's runs into that mark.
    {"PPMd", format::zip::METHOD_PPMD, 0,
     std::string("\x03\x00\x70\x00\xE9\x3A\x27\xE7\xEF\x88\x09\x40\x11\x00\x00", 15), 300,
     [] {
         std::string text;
         for (int i = 0; i < 60; ++i) text += "ppmd ";
         return text;
     }()},
    // Python's LZMA with its end marker: with flag bit 1 the marker ends it, without the
    // size, which the row must give.
    {"LZMA, end marker", format::zip::METHOD_LZMA, format::zip::FLAG_LZMA_END_MARKER,
     lzmastreams::LZMA_MARKED, lzmastreams::TEXT.size(), lzmastreams::TEXT, ""},
    {"LZMA, size", format::zip::METHOD_LZMA, 0, lzmastreams::LZMA_MARKED, 5,
     lzmastreams::TEXT.substr(0, 5)},
    {"xz", format::zip::METHOD_XZ, 0, lzmastreams::XZ_CRC64, lzmastreams::TEXT.size(),
     lzmastreams::TEXT, ""},
    // Two frames, of content size 3 and 2, each one raw block: the decoder takes every frame
    // of its inputSize bytes and no more (the next local header would be a bad frame).
    {"Zstandard", format::zip::METHOD_ZSTANDARD, 0,
     std::string("\x28\xB5\x2F\xFD\x20\x03\x19\x00\x00hel"
                 "\x28\xB5\x2F\xFD\x20\x02\x11\x00\x00lo",
                 23),
     5, "hello"},
};

TEST(MethodTable, EachDecodableMethodDecodesItsEntryWithTheSizeItsRowNames) {
    engine5::Engine engine;
    algorithm::DecoderBuffers buffers;
    for (const MethodCase& c : CASES) {
        SCOPED_TRACE(c.description);
        const algorithm::Method* method = algorithm::decodableMethod(c.method);
        ASSERT_NE(method, nullptr);
        SCOPED_TRACE(method->name);
        std::unique_ptr<algorithm::MethodDecoder> decoder =
            method->createDecoder(engine, c.method, c.flags, buffers);
        decoder->progressPosition.set(1000);
        // As the reader does: the one size the row names.
        if (method->boundedByInput) {
            decoder->inputSize.set(c.stream.size());
        } else {
            decoder->outputSize.set(c.uncompressedSize);
        }
        const std::string archive = c.stream + c.trailer;
        stream::MemoryInput input(archive);
        RecordingOutput output;
        decoder->process(input, output);
        EXPECT_EQ(output.bytes, c.expected);
        EXPECT_EQ(decoder->crc.read(), testcorpus::crc32Of(c.expected));
        EXPECT_EQ(decoder->progressPosition.read(), 1000 + c.expected.size());
    }
}

// The version an entry may need comes from its method's row: what the stub decodes accepts up
// to 4.5 (ZIP64, read for every method) and refuses 4.6, bzip2's; a row whose own version is
// later accepts that version, so bzip2's row extracts bzip2's 4.6 entries and no later; a row
// without a decoder accepts nothing.
TEST(MethodTable, EachRowAcceptsTheVersionsItsMethodNeedsAndNoLater) {
    for (const algorithm::Method& row : algorithm::METHODS) {
        SCOPED_TRACE(row.name);
        const std::uint16_t highest = row.highestVersionAccepted();
        EXPECT_EQ(highest, std::max<std::uint16_t>(row.version, format::zip::VERSION_ZIP64));
        const std::uint8_t above = static_cast<std::uint8_t>(highest + 1);
        EXPECT_EQ(algorithm::extractableMethod(row.number, above), nullptr);
        for (const std::uint8_t version : {std::uint8_t{10}, std::uint8_t{20}, row.version,
                                           static_cast<std::uint8_t>(highest)}) {
            SCOPED_TRACE(version);
            EXPECT_EQ(algorithm::extractableMethod(row.number, version),
                      row.stubSupports() ? &row : nullptr);
        }
    }
    // Today's bound for every method the stub decodes.
    for (const std::uint16_t number : {0, 1, 2, 3, 4, 5, 6, 8, 9}) {
        SCOPED_TRACE(number);
        ASSERT_NE(algorithm::extractableMethod(number, 45), nullptr);
        EXPECT_EQ(algorithm::extractableMethod(number, 46), nullptr);
    }
    const algorithm::Method* bzip2 = algorithm::findMethod(format::zip::METHOD_BZIP2);
    ASSERT_NE(bzip2, nullptr);
    EXPECT_EQ(bzip2->highestVersionAccepted(), 46);
    EXPECT_EQ(algorithm::extractableMethod(format::zip::METHOD_BZIP2, 46), bzip2);
    EXPECT_EQ(algorithm::extractableMethod(format::zip::METHOD_BZIP2, 47), nullptr);
}

}  // namespace
