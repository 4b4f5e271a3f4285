// The LZMA (ZIP form) and xz decompressors on streams that the tools wrote: xz's, one per
// check type, and Python's raw LZMA behind the ZIP header, kept here as hex so both builds run
// them (the Windows one with CNG's SHA-256). Each error is a row of a table with its message;
// every prefix of a stream fails, and every changed byte of a checked xz stream is found.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "codecs/lzma_core.h"
#include "codecs/lzma_decompressor.h"
#include "codecs/xz_decompressor.h"
#include "codecs/crc32.h"
#include "errors/generic_exception.h"
#include "stream/memory_input.h"
#include "stream/stream.h"
#include "tests/support/test_hex.h"
#include "tests/support/test_lzma_streams.h"
#include "tests/support/test_streams.h"

namespace {

using algorithm::LzmaDecompressor;
using algorithm::XzDecompressor;
using stream::UNKNOWN_SIZE;
using testsupport::fromHex;
using namespace lzmastreams;

// Offsets in the xz streams above.
constexpr std::size_t BLOCK_HEADER = 12;
// The 12-byte stream header and the 12-byte block header come first, which gives 24. Counted from
// here, the only chunk has its control byte at +0, its uncompressed size less one at +1 and +2,
// its compressed size less one at +3 and +4, its properties at +5 and 31 bytes of data from +6.
// The end byte is at +37, the block padding at +38 and +39, and the check begins at +40.
constexpr std::size_t LZMA2_DATA = 24;

// Decodes from memory into a recording output. The count that process() returns must match the
// bytes that arrived, so every case that decodes checks this as well. A refused stream throws
// before that comparison, and the exception passes through to failure().
std::string decodeLzma(const std::string& data, bool marker, std::uint64_t size) {
    stream::MemoryInput input(data);
    stream::fakes::RecordingOutput output;
    LzmaDecompressor decompressor(marker);
    const std::uint64_t written = decompressor.process(input, output, size);
    EXPECT_EQ(written, output.bytes.size());
    return output.bytes;
}

// The xz counterpart of decodeLzma(). Each call makes its own decompressor, so no state is carried
// from one table row to the next.
std::string decodeXz(const std::string& data, std::uint64_t size = UNKNOWN_SIZE) {
    stream::MemoryInput input(data);
    stream::fakes::RecordingOutput output;
    XzDecompressor decompressor;
    const std::uint64_t written = decompressor.process(input, output, size);
    EXPECT_EQ(written, output.bytes.size());
    return output.bytes;
}

// The message of what run() throws, or "no failure".
std::string failure(const std::function<void()>& run) {
    // Only generic::exception becomes text. Any other exception leaves this function and fails the
    // running test, so an error of the wrong kind cannot pass for the expected message.
    try {
        run();
    } catch (const generic::exception& thrown) {
        return thrown.message();
    }
    // The tests over prefixes and changed bytes compare with this exact text, so it must change in
    // all of them together and must differ from every real message.
    return "no failure";
}

// Least significant byte first, the order in which xz stores its CRC-32 fields: 0x12345678 gives
// the bytes 78 56 34 12. The cast to char keeps the low eight bits of each shifted value.
std::string le32(std::uint32_t value) {
    std::string bytes;
    for (int i = 0; i < 4; ++i) bytes += static_cast<char>(value >> (8 * i));
    return bytes;
}

// The usual CRC-32: the register starts with all bits set and is inverted at the end. Both halves
// are needed for the value to match the one the decoder computes over a patched header.
std::uint32_t crc32Of(const std::string& bytes) {
    algorithm::Crc32 crc(0xFFFFFFFF);
    crc.update(reinterpret_cast<const std::uint8_t*>(bytes.data()),
               static_cast<std::uint32_t>(bytes.size()));
    return ~crc.value.read();
}

// The stream with its 12-byte block header replaced by `fields` (size byte to the last
// padding byte, 8 bytes) and that header's CRC-32.
std::string withBlockHeader(std::string stream, const std::string& fields) {
    // Eight bytes of fields and four of CRC replace exactly twelve, so everything behind the
    // header keeps its offset and the index record, which counts the header's size, stays right.
    // Fields of another length would shift the stream and make a row fail for the wrong reason.
    return stream.replace(BLOCK_HEADER, 12, fields + le32(crc32Of(fields)));
}

// The stream with its header's flags replaced and their CRC-32 made right.
std::string withStreamFlags(std::string stream, const std::string& flags) {
    // The six magic bytes stay, and two flag bytes with their CRC-32 take the next six. The footer
    // still carries the old flags, so the expected message shows that the decoder refused the
    // stream at its header.
    return stream.replace(6, 6, flags + le32(crc32Of(flags)));
}

// Works on its own copy, so the shared sample streams stay intact for other rows. The index is not
// checked: at must be below the stream's size. No CRC is repaired, unlike in withBlockHeader() and
// withStreamFlags().
std::string withByte(std::string stream, std::size_t at, std::uint8_t byte) {
    stream[at] = static_cast<char>(byte);
    return stream;
}

struct XzValid {
    const char* description;
    std::string stream;
    std::string expected;
};

TEST(XzDecompressor, DecodesStreamsOfEveryCheckTheToolWrites) {
    // Stream padding must come in multiples of four bytes, hence the 8 and the 4 here; the error
    // table has 3 bytes as the refused counterpart. The row of two streams also mixes two check
    // types, so the check has to be chosen anew for each stream.
    const XzValid cases[] = {
        {"no check", XZ_NONE, TEXT},
        {"CRC-32", XZ_CRC32, TEXT},
        {"CRC-64", XZ_CRC64, TEXT},
        {"SHA-256", XZ_SHA256, TEXT},
        {"two streams, stream padding between and after",
         XZ_CRC64 + std::string(8, '\0') + XZ_SHA256 + std::string(4, '\0'), TEXT + TEXT},
        // Block header with both sizes (flags 0xC0): compressed 38 (the chunk of 6 + 31 bytes
        // and the end byte), uncompressed 46.
        {"block header stating both sizes", withBlockHeader(XZ_CRC64, fromHex("02c0262e21011600")),
         TEXT},
    };
    for (const XzValid& valid : cases) {
        SCOPED_TRACE(valid.description);
        EXPECT_EQ(decodeXz(valid.stream), valid.expected);
        // The entry's size only bounds the dictionary.
        EXPECT_EQ(decodeXz(valid.stream, valid.expected.size()), valid.expected);
    }
}

// The message is a bare pointer, so what it points to must live as long as the table.
struct XzError {
    const char* description;
    std::string stream;
    const char* message;
};

// Rows that test a header's fields go through the helpers that make the CRC-32 right again, since
// otherwise the CRC error would come first and hide the one meant. Rows that test a CRC change a
// byte with withByte() and leave the stored CRC as it was.
TEST(XzDecompressor, RefusesEachFaultWithItsMessage) {
    // Held in a local string because the rows keep its c_str(); it must be declared before the
    // table and not be changed while the table is in use.
    const std::string huge = "xz filter BCJ x86 is not supported by xz decoder";
    // The sample's chunk holds 46 bytes packed into 31. Sizes are stored less one, so 0x2c at +2
    // claims 45 instead of 46 and 0x1f at +4 claims 32 instead of 31. In the block headers, 0x2f
    // states 47 bytes for 46 and 0x24 states 36 for 38. Properties byte 5 means lc 5 with lp 0.
    // The index record at +50 is 12 + 38 + 8 = 58, or 0x3a, for header, data and CRC-64, so 0x3b
    // is one too many.
    const XzError cases[] = {
        {"not xz", withByte(XZ_CRC64, 1, '8'), XzDecompressor::BAD_HEADER},
        {"stream header CRC", withByte(XZ_CRC64, 9, 0), XzDecompressor::BAD_HEADER_CRC},
        {"check type xz defines but does not write (2)", withStreamFlags(XZ_CRC64, fromHex("0002")),
         XzDecompressor::UNSUPPORTED_CHECK},
        {"reserved stream flag", withStreamFlags(XZ_CRC64, fromHex("0104")),
         XzDecompressor::UNSUPPORTED_FLAGS},
        {"block header CRC", withByte(XZ_CRC64, BLOCK_HEADER + 4, 0x17),
         XzDecompressor::BAD_HEADER_CRC},
        {"BCJ filter", withBlockHeader(XZ_CRC64, fromHex("0200040000000000")), huge.c_str()},
        {"BCJ before LZMA2", withBlockHeader(XZ_CRC64, fromHex("0201040021011600")), huge.c_str()},
        {"LZMA2 dictionary byte above 40", withBlockHeader(XZ_CRC64, fromHex("0200210129000000")),
         XzDecompressor::BAD_BLOCK_HEADER},
        {"LZMA2 dictionary of 4 GiB", withBlockHeader(XZ_CRC64, fromHex("0200210128000000")),
         algorithm::LzmaCore::DICTIONARY_TOO_LARGE},
        {"header padding not zero", withBlockHeader(XZ_CRC64, fromHex("0200210116000001")),
         XzDecompressor::BAD_BLOCK_HEADER},
        {"uncompressed size that lies", withBlockHeader(XZ_CRC64, fromHex("02802f2101160000")),
         XzDecompressor::BAD_SIZES},
        {"compressed size that lies", withBlockHeader(XZ_CRC64, fromHex("0240242101160000")),
         XzDecompressor::BAD_SIZES},
        {"first chunk keeps the dictionary", withByte(XZ_CRC64, LZMA2_DATA, 0xC0),
         XzDecompressor::BAD_LZMA2},
        {"invalid control byte", withByte(XZ_CRC64, LZMA2_DATA, 0x03), XzDecompressor::BAD_LZMA2},
        {"chunk's compressed size one too large", withByte(XZ_CRC64, LZMA2_DATA + 4, 0x1f),
         XzDecompressor::BAD_LZMA2},
        {"chunk's uncompressed size one too small", withByte(XZ_CRC64, LZMA2_DATA + 2, 0x2c),
         XzDecompressor::BAD_LZMA2},
        {"chunk's properties lc + lp above 4", withByte(XZ_CRC64, LZMA2_DATA + 5, 0x05 + 9 * 0),
         XzDecompressor::BAD_LZMA2},
        {"block padding not zero", withByte(XZ_CRC64, LZMA2_DATA + 39, 1),
         XzDecompressor::BAD_PADDING},
        {"CRC-32 check", withByte(XZ_CRC32, LZMA2_DATA + 40, 0x91), XzDecompressor::BAD_CHECK},
        {"CRC-64 check", withByte(XZ_CRC64, LZMA2_DATA + 40, 0x9d), XzDecompressor::BAD_CHECK},
        {"SHA-256 check", withByte(XZ_SHA256, LZMA2_DATA + 71, 0), XzDecompressor::BAD_CHECK},
        {"index with a wrong record", withByte(XZ_CRC64, LZMA2_DATA + 50, 0x3b),
         XzDecompressor::BAD_INDEX},
        {"index CRC", withByte(XZ_CRC64, LZMA2_DATA + 52, 0x2f), XzDecompressor::BAD_HEADER_CRC},
        {"footer magic", withByte(XZ_CRC64, XZ_CRC64.size() - 1, 'Y'), XzDecompressor::BAD_FOOTER},
        {"footer CRC", withByte(XZ_CRC64, XZ_CRC64.size() - 12, 0), XzDecompressor::BAD_HEADER_CRC},
        {"stream padding of 3 bytes", XZ_CRC64 + std::string(3, '\0'), XzDecompressor::BAD_PADDING},
        {"garbage after the stream", XZ_CRC64 + "not an xz stream", XzDecompressor::BAD_HEADER},
        {"empty", "", XzDecompressor::TRUNCATED},
    };
    for (const XzError& error : cases) {
        SCOPED_TRACE(error.description);
        // The left side is a std::string, so the texts are compared and not the pointers.
        EXPECT_EQ(failure([&] { decodeXz(error.stream); }), error.message);
    }
}

TEST(XzDecompressor, EveryPrefixFails) {
    // No check and SHA-256 are the shortest and the longest check field, 0 and 32 bytes. The loop
    // stops before the full length, which would decode.
    for (const std::string* stream : {&XZ_NONE, &XZ_SHA256}) {
        for (std::size_t length = 0; length < stream->size(); ++length) {
            SCOPED_TRACE(length);
            EXPECT_NE(failure([&] { decodeXz(stream->substr(0, length)); }), "no failure");
        }
    }
}

// Every byte of a stream with a check is covered by a CRC-32, the check or a rule.
TEST(XzDecompressor, EveryChangedByteOfACheckedStreamFails) {
    // XZ_NONE is left out: without a check, a changed data byte may decode to other text
    // unnoticed.
    for (const std::string* stream : {&XZ_CRC32, &XZ_CRC64, &XZ_SHA256}) {
        for (std::size_t at = 0; at < stream->size(); ++at) {
            SCOPED_TRACE(at);
            // Flipping the lowest bit guarantees a byte that differs from the old one, whatever
            // its value; writing a fixed value could leave some byte unchanged.
            const std::string changed = withByte(*stream, at, (*stream)[at] ^ 0x01);
            EXPECT_NE(failure([&] { decodeXz(changed); }), "no failure");
        }
    }
}

struct LzmaCase {
    const char* description;
    std::string data;
    bool marker;
    std::uint64_t size;
    std::string expected;  // the bytes, or the message
};

TEST(LzmaDecompressor, DecodesToItsSizeOrItsMarker) {
    // The third and fourth rows pass the same marked data with marker false: decoding stops once
    // the size is reached, so what follows, be it the marker or the rest of the text, is no error.
    const LzmaCase cases[] = {
        {"marker and size", LZMA_MARKED, true, TEXT.size(), TEXT},
        {"marker alone", LZMA_MARKED, true, UNKNOWN_SIZE, TEXT},
        {"size alone: the marker after it is not read", LZMA_MARKED, false, TEXT.size(), TEXT},
        {"a shorter size alone", LZMA_MARKED, false, 5, TEXT.substr(0, 5)},
    };
    for (const LzmaCase& valid : cases) {
        SCOPED_TRACE(valid.description);
        EXPECT_EQ(decodeLzma(valid.data, valid.marker, valid.size), valid.expected);
    }
}

TEST(LzmaDecompressor, RefusesEachFaultWithItsMessage) {
    // The dictionary size is the four bytes at offsets 5 to 8, lowest first, so 00 00 00 20 reads
    // as 0x20000000, which is 512 MiB. The ZIP header and properties byte before it and the data
    // from offset 9 stay the same.
    const std::string big = LZMA_MARKED.substr(0, 5) + fromHex("00000020") + LZMA_MARKED.substr(9);
    // The properties byte packs lc, lp and pb as (pb * 5 + lp) * 9 + lc, with at most 9 * 5 * 5 =
    // 225 combinations, so 224 is the last valid value and 225 the first refused. The header and
    // properties end at offset 9: cutting there leaves no data, cutting at 8 loses a byte of the
    // dictionary size.
    const LzmaCase cases[] = {
        {"size that lies: larger", LZMA_MARKED, true, TEXT.size() + 1,
         LzmaDecompressor::ENDS_EARLY},
        {"size that lies: larger, no marker expected", LZMA_MARKED, false, TEXT.size() + 1,
         LzmaDecompressor::ENDS_EARLY},
        {"size that lies: smaller, or the marker missing", LZMA_MARKED, true, TEXT.size() - 1,
         LzmaDecompressor::GOES_ON},
        {"data after the marker", LZMA_MARKED + "x", true, TEXT.size(),
         LzmaDecompressor::AFTER_MARKER},
        {"properties size 4", withByte(LZMA_MARKED, 2, 4), true, TEXT.size(),
         LzmaDecompressor::BAD_PROPERTIES},
        {"properties byte 225", withByte(LZMA_MARKED, 4, 225), true, TEXT.size(),
         LzmaDecompressor::BAD_PROPERTIES},
        {"first range coder byte not zero", withByte(LZMA_MARKED, 9, 1), true, TEXT.size(),
         algorithm::LzmaCore::BAD_DATA},
        {"dictionary of 512 MiB", big, true, UNKNOWN_SIZE,
         algorithm::LzmaCore::DICTIONARY_TOO_LARGE},
        {"dictionary of 512 MiB, small size", big, true, TEXT.size(),
         algorithm::LzmaCore::DICTIONARY_TOO_LARGE},
        {"header alone", LZMA_MARKED.substr(0, 9), true, TEXT.size(), LzmaDecompressor::TRUNCATED},
        {"header cut", LZMA_MARKED.substr(0, 8), false, TEXT.size(), LzmaDecompressor::TRUNCATED},
    };
    for (const LzmaCase& error : cases) {
        SCOPED_TRACE(error.description);
        EXPECT_EQ(failure([&] { decodeLzma(error.data, error.marker, error.size); }),
                  error.expected);
    }
}

TEST(LzmaDecompressor, EveryPrefixFails) {
    // The marker is expected in both runs. With the size alone, a prefix that lacks only the
    // marker's bytes could still decode in full and would not fail.
    for (const std::uint64_t size : {static_cast<std::uint64_t>(TEXT.size()), UNKNOWN_SIZE}) {
        for (std::size_t length = 0; length < LZMA_MARKED.size(); ++length) {
            SCOPED_TRACE(length);
            EXPECT_NE(failure([&] { decodeLzma(LZMA_MARKED.substr(0, length), true, size); }),
                      "no failure");
        }
    }
}

}  // namespace
