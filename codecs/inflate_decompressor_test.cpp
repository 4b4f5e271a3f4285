// Inflate: hand-built streams for what encoders never write, zlib's streams of every
// strategy, truncated streams, the window writes, and the corpus's Deflate entries.
#include <zlib.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "codecs/huft_build.h"
#include "codecs/inflate_decompressor.h"
#include "codecs/peeking_bit_input.h"
#include "errors/algorithm_exception.h"
#include "errors/generic_exception.h"
#include "stream/memory_input.h"
#include "tests/support/test_bit_writer.h"
#include "tests/support/test_corpus_entries.h"
#include "tests/support/test_reference_inflate.h"
#include "tests/support/test_streams.h"
#include "tests/support/test_support.h"

namespace {

using testsupport::BitWriter;
using testsupport::fixedLiteral;

struct Result {
    std::string output;
    std::vector<std::size_t> writeSizes;
    std::string error;  // message of the exception, empty when none
    std::string kind;
    std::uint64_t returned = 0;
};

// Decodes the stream; with piece set, the input delivers at most that many bytes per block
// read, which moves the points where the decoder changes between its fast and careful paths.
Result inflate(const std::string& compressed, std::uint32_t piece = 0,
               algorithm::InflateVariant variant = algorithm::InflateVariant::DEFLATE) {
    stream::fakes::ScriptedInput input(compressed, piece);
    stream::fakes::RecordingOutput output;
    algorithm::InflateDecompressor inflater(variant);
    Result result;
    try {
        result.returned = inflater.process(input, output);
    } catch (const generic::exception& e) {
        result.error = e.message();
        result.kind = e.kind();
    }
    result.output = output.bytes;
    for (const std::string& block : output.writes) result.writeSizes.push_back(block.size());
    return result;
}

std::string zlibDeflate(const std::string& data, int level, int strategy) {
    z_stream z{};
    EXPECT_EQ(deflateInit2(&z, level, Z_DEFLATED, -15, 8, strategy), Z_OK);
    std::string out(deflateBound(&z, data.size()) + 16, '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    z.avail_in = static_cast<uInt>(data.size());
    z.next_out = reinterpret_cast<Bytef*>(&out[0]);
    z.avail_out = static_cast<uInt>(out.size());
    EXPECT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

// Bytes that compress in different ways: text with repeats, random bytes, long runs.
std::string sampleData(const std::string& kind, std::size_t size, unsigned seed) {
    std::mt19937 gen(seed);
    std::string s;
    s.reserve(size);
    const char* words[] = {"alpha ", "beta ", "gamma ", "delta\n", "epsilon ", "zeta, "};
    while (s.size() < size) {
        if (kind == "text") {
            s += words[gen() % 6];
        } else if (kind == "random") {
            s.push_back(static_cast<char>(gen()));
        } else if (kind == "runs") {
            s.append(1 + gen() % 300, static_cast<char>('a' + gen() % 3));
        } else {  // mixed: random stretches, then copies of earlier stretches far back
            if (s.size() > 40000 && gen() % 2) {
                std::size_t from = gen() % (s.size() - 1000);
                s += s.substr(from, 1 + gen() % 900);
            } else {
                for (int i = 0; i < 500; ++i) s.push_back(static_cast<char>(gen() % 64));
            }
        }
    }
    s.resize(size);
    return s;
}

// --- hand-built streams -------------------------------------------------------------

// A stored block: header bits, then LEN and NLEN at the next byte boundary, then the bytes.
std::string storedBlock(bool final, const std::string& bytes, std::uint32_t nlen) {
    BitWriter w;
    w.bits(final ? 1 : 0, 1);                                   // BFINAL
    w.bits(0, 2);                                               // BTYPE stored
    w.align();                                                  // to the byte boundary
    w.bits(static_cast<std::uint32_t>(bytes.size()), 16);       // LEN
    w.bits(nlen, 16);                                           // NLEN
    for (char c : bytes) w.byte(static_cast<std::uint8_t>(c));  // the bytes
    return w.bytes();
}

std::string storedBlock(bool final, const std::string& bytes) {
    return storedBlock(final, bytes, ~static_cast<std::uint32_t>(bytes.size()) & 0xFFFF);
}

// The header of a final dynamic block whose code-length code gives the listed lengths to
// the code-length symbols (in the order of RFC 1951, 3.2.7, cut after the last given).
void dynamicHeader(BitWriter& w, unsigned hlit, unsigned hdist,
                   const std::vector<unsigned>& codeLengthLengthsInOrder) {
    w.bits(1, 1);                                                                // BFINAL
    w.bits(2, 2);                                                                // BTYPE dynamic
    w.bits(hlit - 257, 5);                                                       // HLIT
    w.bits(hdist - 1, 5);                                                        // HDIST
    w.bits(static_cast<std::uint32_t>(codeLengthLengthsInOrder.size()) - 4, 4);  // HCLEN
    for (unsigned length : codeLengthLengthsInOrder) w.bits(length, 3);  // code-length lengths
}

// A final dynamic block with 288 literal/length codes and one distance code: literals
// 0-255 get 9 bits, symbols 256-287 6 bits (together complete), the distance symbol 0 gets
// one bit. Code-length code: symbol 1 = "0", 6 = "10", 9 = "11".
BitWriter dynamicBlockWith288Codes() {
    BitWriter w;
    // In the order 16 17 18 0 8 7 9 6 10 5 11 4 12 3 13 2 14 1: only 9, 6 and 1 have codes.
    dynamicHeader(w, 288, 1, {0, 0, 0, 0, 0, 0, 2, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1});
    for (int i = 0; i < 256; ++i) w.code(0b11, 2);  // literals: length 9
    for (int i = 0; i < 32; ++i) w.code(0b10, 2);   // 256-287: length 6
    w.code(0b0, 1);                                 // distance 0: length 1
    return w;
}

// Canonical codes of that block: 6-bit codes 0-31 for symbols 256-287, then 9-bit codes
// from 256 up for the literals.
void literal288(BitWriter& w, unsigned symbol) {
    if (symbol >= 256)
        w.code(symbol - 256, 6);
    else
        w.code(256 + symbol, 9);
}

struct StreamCase {
    const char* description;
    std::string stream;
    std::string output;
    const char* error;  // nullptr when the stream must decode to `output`
};

std::vector<StreamCase> handBuiltCases() {
    std::vector<StreamCase> cases;
    {
        BitWriter w;
        w.bits(1, 1).bits(1, 2);  // final, fixed
        fixedLiteral(w, 256);     // end of block
        cases.push_back({"empty fixed block", w.bytes(), "", nullptr});
    }
    {
        std::string bytes(65535, '\0');
        for (std::size_t i = 0; i < bytes.size(); ++i)
            bytes[i] = static_cast<char>(i * 7 + i / 256);
        cases.push_back({"stored block of 65,535 bytes", storedBlock(true, bytes), bytes, nullptr});
    }
    cases.push_back({"stored LEN 5 with NLEN 5", storedBlock(true, "hello", 5), "",
                     "error in compressed data in Decompressor"});
    cases.push_back({"stored blocks, the first not final",
                     storedBlock(false, "abc") + storedBlock(true, "de"), "abcde", nullptr});
    {
        BitWriter w;
        w.bits(1, 1).bits(3, 2);  // final, block type 3
        cases.push_back({"block type 3", w.bytes(), "", "bad block type in Decompressor"});
    }
    {
        BitWriter w;
        w.bits(1, 1).bits(1, 2);  // final, fixed
        fixedLiteral(w, 'a');     // one literal
        fixedLiteral(w, 285);     // length 258
        w.code(0, 5);             // distance code 0: distance 1
        fixedLiteral(w, 256);
        cases.push_back({"distance 1, length 258", w.bytes(), std::string(259, 'a'), nullptr});
    }
    {
        BitWriter w;
        w.bits(1, 1).bits(1, 2);
        fixedLiteral(w, 'x');
        fixedLiteral(w, 257);  // length 3
        w.code(3, 5);          // distance code 3: distance 4, before the first byte
        fixedLiteral(w, 256);
        cases.push_back({"match reaching before the output", w.bytes(), "",
                         "invalid distance too far back in Decompressor"});
    }
    for (unsigned code : {30u, 31u}) {
        BitWriter w;
        w.bits(1, 1).bits(1, 2);
        fixedLiteral(w, 'x');
        fixedLiteral(w, 257);
        w.code(code, 5);  // distance codes 30 and 31 stand for nothing
        cases.push_back(
            {"fixed distance code 30 or 31", w.bytes(), "", "bad code in Decompressor"});
    }
    {
        BitWriter w;
        w.bits(1, 1).bits(1, 2);
        fixedLiteral(w, 286);  // stands for nothing
        cases.push_back(
            {"fixed literal/length code 286", w.bytes(), "", "bad code in Decompressor"});
    }
    {
        BitWriter w = dynamicBlockWith288Codes();
        literal288(w, 'A');
        literal288(w, 257);  // length 3
        w.code(0, 1);        // distance 1 through the lone one-bit distance code
        literal288(w, 256);
        cases.push_back({"HLIT 288 and a lone one-bit distance code", w.bytes(), "AAAA", nullptr});
    }
    for (unsigned symbol : {286u, 287u}) {
        BitWriter w = dynamicBlockWith288Codes();
        literal288(w, 'A');
        literal288(w, symbol);
        cases.push_back(
            {"HLIT 288 with code 286 or 287 hit", w.bytes(), "", "bad code in Decompressor"});
    }
    {
        // Code-length code: 0 = "00", 16 = "01", 17 = "10", 18 = "11" (order 16 17 18 0).
        // 257 literal/length and 1 distance lengths are wanted: 258 in all.
        struct Repeat {
            const char* description;
            std::vector<std::pair<unsigned, unsigned>> runs;  // (symbol, extra value)
            const char* error;
        } repeats[] = {
            {"repeat of the previous length past the end",
             {{18, 127}, {18, 108}, {16, 0}},
             "bad data (1) in Decompressor"},
            {"short run of zeros past the end",
             {{18, 127}, {18, 108}, {17, 7}},
             "bad data (2) in Decompressor"},
            {"long run of zeros past the end",
             {{18, 127}, {18, 127}},
             "bad data (3) in Decompressor"},
        };
        for (const Repeat& r : repeats) {
            BitWriter w;
            dynamicHeader(w, 257, 1, {2, 2, 2, 2});
            for (auto [symbol, extra] : r.runs) {
                w.code(symbol - 15, 2);  // 16 -> 01, 17 -> 10, 18 -> 11
                w.bits(extra, symbol == 16 ? 2 : symbol == 17 ? 3 : 7);
            }
            cases.push_back({r.description, w.bytes(), "", r.error});
        }
    }
    {
        BitWriter w;
        dynamicHeader(w, 257, 1, {1, 1, 1, 0});  // three code-length symbols of one bit
        cases.push_back({"over-full code-length code", w.bytes(), "",
                         "algorithm::zip::huft_build(): short input"});
    }
    {
        // Lengths 0 for every literal/length symbol: an empty table, whose first lookup fails.
        BitWriter w;
        dynamicHeader(w, 257, 1, {0, 0, 1, 1});  // 0 = "0", 18 = "1"
        w.code(1, 1).bits(127, 7);               // 138 zeros
        w.code(1, 1).bits(108, 7);               // 119 zeros: 257 literal/length lengths
        w.code(0, 1);                            // distance length 0
        w.bits(0, 16);
        cases.push_back({"empty literal/length table", w.bytes(), "", "bad code in Decompressor"});
    }
    cases.push_back(
        {"empty input ends in an error", "", "", "error in compressed data in Decompressor"});
    return cases;
}

TEST(Inflate, HandBuiltStreams) {
    for (const StreamCase& c : handBuiltCases()) {
        Result r = inflate(c.stream);
        if (c.error) {
            EXPECT_EQ(r.error, c.error) << c.description;
        } else {
            EXPECT_EQ(r.error, "") << c.description;
            EXPECT_EQ(r.output, c.output) << c.description;
            EXPECT_EQ(r.returned, c.output.size()) << c.description;
        }
    }
}

TEST(Inflate, OutputLeavesInWholeWindowsAndOneWriteAtTheEnd) {
    // Exactly one window: written when it is full, then an empty write at the end.
    const std::string window(32768, 'w');
    Result exact = inflate(storedBlock(true, window));
    EXPECT_EQ(exact.output, window);
    EXPECT_EQ(exact.writeSizes, (std::vector<std::size_t>{32768, 0}));

    // Matches running over the window's end: 1 + 200 * 258 bytes.
    BitWriter w;
    w.bits(1, 1).bits(1, 2);
    fixedLiteral(w, 'q');
    for (int i = 0; i < 200; ++i) {
        fixedLiteral(w, 285);
        w.code(0, 5);
    }
    fixedLiteral(w, 256);
    Result runs = inflate(w.bytes());
    EXPECT_EQ(runs.output, std::string(1 + 200 * 258, 'q'));
    EXPECT_EQ(runs.writeSizes, (std::vector<std::size_t>{32768, 1 + 200 * 258 - 32768}));
}

// A match may reach back as far as the output goes, never further: zlib's "invalid distance
// too far back". Each stream is decoded whole (the fast loop takes the match, 30 literals
// follow it) and one byte per read (the careful path takes it).
TEST(Inflate, DistancesBeforeTheFirstByteAreErrors) {
    const char* const tooFar = "invalid distance too far back in Decompressor";
    // A fixed block: the literals, one match, 30 literals 'z', the end of the block.
    const auto stream = [](const std::string& before, const std::string& literals,
                           unsigned lengthSymbol, unsigned distanceCode, std::uint32_t extra,
                           unsigned extraBits) {
        BitWriter w;
        w.bits(1, 1).bits(1, 2);  // final, fixed
        for (char c : literals) fixedLiteral(w, static_cast<std::uint8_t>(c));
        fixedLiteral(w, lengthSymbol);
        w.code(distanceCode, 5).bits(extra, extraBits);
        for (int i = 0; i < 30; ++i) fixedLiteral(w, 'z');
        fixedLiteral(w, 256);
        return before + w.bytes();
    };
    const std::string zs(30, 'z');
    const std::string long32767(32767, 's');
    const struct {
        const char* description;
        std::string stream;
        std::string output;  // on success
        const char* error;
    } cases[] = {
        {"a match before any output, distance 1", stream("", "", 257, 0, 0, 0), "", tooFar},
        {"distance 2 after one byte (259 bytes of 'a' once)", stream("", "a", 285, 1, 0, 0), "",
         tooFar},
        {"distance 5 after four bytes", stream("", "abcd", 257, 4, 0, 1), "", tooFar},
        {"distance 4 after four bytes: the first byte", stream("", "abcd", 257, 3, 0, 0),
         "abcdabc" + zs, nullptr},
        {"distance 32,768 after 32,767 stored bytes",
         stream(storedBlock(false, long32767), "", 257, 29, 8191, 13), "", tooFar},
        {"distance 32,768 after 32,767 stored bytes and one literal",
         stream(storedBlock(false, long32767), "t", 257, 29, 8191, 13), long32767 + "tsss" + zs,
         nullptr},
        {"distance 32,768 after one whole stored window",
         stream(storedBlock(false, long32767 + "u"), "", 258, 29, 8191, 13),
         long32767 + "u" + "ssss" + zs, nullptr},
    };
    for (const auto& c : cases) {
        for (std::uint32_t piece : {0u, 1u}) {
            SCOPED_TRACE(std::string(c.description) + (piece ? ", one byte per read" : ""));
            Result r = inflate(c.stream, piece);
            if (c.error) {
                EXPECT_EQ(r.error, c.error);
                EXPECT_EQ(r.kind, "algorithm");
                EXPECT_EQ(r.output, "");
            } else {
                EXPECT_EQ(r.error, "");
                EXPECT_TRUE(r.output == c.output);
            }
        }
    }
}

// Deflate64: length symbol 285 is 3 plus 16 extra bits, distance codes 30 and 31 (14 extra
// bits) reach up to 65,536 bytes back through the 64 KiB window, and a match longer than a
// window fills more than one. Each stream is a stored prefix and one fixed block: its
// literals, one match, 40 literals 'z' (so that the fast loop sees the match), its end.
TEST(Inflate, Deflate64LongLengthsAndFarDistances) {
    const char* const tooFar = "invalid distance too far back in Decompressor";
    struct Match {
        unsigned lengthSymbol;
        std::uint32_t lengthExtra;
        unsigned lengthExtraBits;
        unsigned distanceCode;
        std::uint32_t distanceExtra;
        unsigned distanceExtraBits;
    };
    const auto stream = [](const std::string& prefix, const std::string& literals, const Match& m) {
        BitWriter w;
        w.bits(1, 1).bits(1, 2);  // final, fixed
        for (char c : literals) fixedLiteral(w, static_cast<std::uint8_t>(c));
        fixedLiteral(w, m.lengthSymbol);
        w.bits(m.lengthExtra, m.lengthExtraBits);
        w.code(m.distanceCode, 5).bits(m.distanceExtra, m.distanceExtraBits);
        for (int i = 0; i < 40; ++i) fixedLiteral(w, 'z');
        fixedLiteral(w, 256);
        return (prefix.empty() ? std::string() : storedBlock(false, prefix)) + w.bytes();
    };
    // The output: prefix, literals, the match copied byte by byte, the 'z's.
    const auto expect = [](const std::string& prefix, const std::string& literals,
                           std::size_t length, std::size_t distance) {
        std::string out = prefix + literals;
        for (std::size_t i = 0; i < length; ++i) out.push_back(out[out.size() - distance]);
        return out + std::string(40, 'z');
    };
    const std::string window = sampleData("random", 65535, 5);
    const struct {
        const char* description;
        std::string stream;
        std::string output;  // on success
        const char* error;
    } cases[] = {
        {"length 285 with extra 0: 3 bytes", stream("", "ab", {285, 0, 16, 1, 0, 0}),
         expect("", "ab", 3, 2), nullptr},
        {"length 285 with extra 1000: 1,003 bytes", stream("", "ab", {285, 1000, 16, 0, 0, 0}),
         expect("", "ab", 1003, 1), nullptr},
        {"length 285 with extra 65,535 after a window less one byte: 65,538 bytes, two windows",
         stream(window, "", {285, 0xFFFF, 16, 0, 0, 0}), expect(window, "", 65538, 1), nullptr},
        {"distance code 30 with extra 0: 32,769", stream(window, "", {257, 0, 0, 30, 0, 14}),
         expect(window, "", 3, 32769), nullptr},
        {"distance code 31 with extra 0: 49,153", stream(window, "", {258, 0, 0, 31, 0, 14}),
         expect(window, "", 4, 49153), nullptr},
        {"distance 65,536 (code 31, extra 16,383) after 65,536 bytes",
         stream(window, "q", {285, 300, 16, 31, 16383, 14}), expect(window, "q", 303, 65536),
         nullptr},
        {"distance 65,536 after 65,535 bytes", stream(window, "", {257, 0, 0, 31, 16383, 14}), "",
         tooFar},
        {"distance 32,769 after 32,768 bytes",
         stream(window.substr(0, 32767), "q", {257, 0, 0, 30, 0, 14}), "", tooFar},
        {"length 258 (symbol 284 with extra 31) stays what it is in Deflate",
         stream("", "a", {284, 31, 5, 0, 0, 0}), expect("", "a", 258, 1), nullptr},
    };
    for (const auto& c : cases) {
        for (std::uint32_t piece : {0u, 1u}) {
            SCOPED_TRACE(std::string(c.description) + (piece ? ", one byte per read" : ""));
            Result r = inflate(c.stream, piece, algorithm::InflateVariant::DEFLATE64);
            if (c.error) {
                EXPECT_EQ(r.error, c.error);
                EXPECT_EQ(r.output, "");
            } else {
                EXPECT_EQ(r.error, "");
                EXPECT_TRUE(r.output == c.output) << r.output.size() << " bytes";
                EXPECT_EQ(r.returned, c.output.size());
            }
        }
    }
    // The same streams as Deflate: distance codes 30 and 31 stand for nothing, and 285 is
    // 258 without extra bits.
    EXPECT_EQ(inflate(cases[3].stream).error, "bad code in Decompressor");
    EXPECT_NE(inflate(cases[1].stream).output, cases[1].output);
}

// Deflate64's windows are 65,536 bytes: whole ones each in one write, the rest at the end.
TEST(Inflate, Deflate64OutputLeavesInWindowsOf64KiB) {
    const std::string data = sampleData("text", 150000, 9);
    const std::string stream = storedBlock(false, data.substr(0, 65535)) +
                               storedBlock(false, data.substr(65535, 65535)) +
                               storedBlock(true, data.substr(131070));
    Result r = inflate(stream, 0, algorithm::InflateVariant::DEFLATE64);
    EXPECT_EQ(r.error, "");
    EXPECT_TRUE(r.output == data);
    EXPECT_EQ(r.writeSizes, (std::vector<std::size_t>{65536, 65536, 150000 - 131072}));
}

// Symbol 285's 16 extra bits through a dynamic block's table too, and 286 and 287 still stand
// for nothing.
TEST(Inflate, Deflate64DynamicBlockLongLength) {
    {
        BitWriter w = dynamicBlockWith288Codes();
        literal288(w, 'A');
        literal288(w, 285);
        w.bits(4000, 16);  // length 4,003
        w.code(0, 1);      // distance 1
        literal288(w, 256);
        Result r = inflate(w.bytes(), 0, algorithm::InflateVariant::DEFLATE64);
        EXPECT_EQ(r.error, "");
        EXPECT_TRUE(r.output == std::string(4004, 'A')) << r.output.size();
    }
    for (unsigned symbol : {286u, 287u}) {
        BitWriter w = dynamicBlockWith288Codes();
        literal288(w, 'A');
        literal288(w, symbol);
        EXPECT_EQ(inflate(w.bytes(), 0, algorithm::InflateVariant::DEFLATE64).error,
                  "bad code in Decompressor");
    }
}

TEST(Inflate, EachStreamStartsWithoutHistory) {
    // The same object decodes a stream of 40,000 bytes first, then one whose match reaches 4
    // bytes before its first byte: an error, not a copy of the earlier stream; then one that
    // stays inside its own output.
    algorithm::InflateDecompressor inflater;
    const std::string earlier = storedBlock(true, std::string(40000, 'e'));
    stream::MemoryInput first(earlier);
    stream::fakes::RecordingOutput firstOutput;
    inflater.process(first, firstOutput);
    for (unsigned distanceCode : {3u, 0u}) {  // distance 4, distance 1
        SCOPED_TRACE(distanceCode);
        BitWriter w;
        w.bits(1, 1).bits(1, 2);
        fixedLiteral(w, 'x');
        fixedLiteral(w, 257);  // length 3
        w.code(distanceCode, 5);
        fixedLiteral(w, 256);
        const std::string second = w.bytes();
        stream::MemoryInput input(second);
        stream::fakes::RecordingOutput output;
        if (distanceCode == 3) {
            EXPECT_THROW(inflater.process(input, output), algorithm::Exception);
            EXPECT_EQ(output.bytes, "");
        } else {
            EXPECT_EQ(inflater.process(input, output), 4u);
            EXPECT_EQ(output.bytes, "xxxx");
        }
    }
}

TEST(Inflate, MatchesReachBackAcrossWrittenWindows) {
    // 40,000 bytes stored, then matches of the longest distance and others in fixed blocks.
    std::string prefix = sampleData("random", 40000, 3);
    BitWriter w;
    w.bits(1, 1).bits(1, 2);
    struct Match {
        unsigned lengthSymbol, length, distanceCode, distanceExtra, distanceExtraBits, distance;
    } matches[] = {
        {285, 258, 29, 8191, 13, 32768},  // the farthest a match can reach
        {257, 3, 29, 0, 13, 24577},
        {265, 11, 16, 100, 7, 357},  // 257 + 100
        {258, 4, 4, 1, 1, 6},
    };
    std::string expected = prefix;
    for (const Match& m : matches) {
        fixedLiteral(w, m.lengthSymbol);
        if (m.lengthSymbol == 265) w.bits(0, 1);  // 265: one extra bit, 0 for length 11
        w.code(m.distanceCode, 5);
        w.bits(m.distanceExtra, m.distanceExtraBits);
        for (unsigned i = 0; i < m.length; ++i)
            expected.push_back(expected[expected.size() - m.distance]);
    }
    fixedLiteral(w, 256);
    Result r = inflate(storedBlock(false, prefix.substr(0, 30000)) +
                       storedBlock(false, prefix.substr(30000)) + w.bytes());
    EXPECT_EQ(r.error, "");
    EXPECT_EQ(r.output, expected);
}

TEST(Inflate, EndsEveryStreamAsThePlainDecoderDoes) {
    std::vector<std::string> streams;
    for (const StreamCase& c : handBuiltCases()) streams.push_back(c.stream);
    const std::string data = sampleData("mixed", 50000, 21);
    std::mt19937 gen(23);
    for (int strategy : {Z_DEFAULT_STRATEGY, Z_FIXED, Z_HUFFMAN_ONLY}) {
        const std::string compressed =
            zlibDeflate(data.substr(0, 5000 + gen() % 40000), 6, strategy);
        streams.push_back(compressed);
        for (int cut = 0; cut < 40; ++cut)
            streams.push_back(compressed.substr(0, gen() % compressed.size()));
        for (int damage = 0; damage < 150; ++damage) {
            std::string damaged = compressed;
            damaged[gen() % damaged.size()] ^= static_cast<char>(1 + gen() % 255);
            streams.push_back(damaged.substr(0, damaged.size() - gen() % 3));
        }
    }
    std::string stored =
        storedBlock(false, data.substr(0, 40000)) + storedBlock(true, data.substr(0, 1000));
    for (std::size_t cut :
         {std::size_t{3}, std::size_t{6}, std::size_t{33000}, stored.size() - 1}) {
        streams.push_back(stored.substr(0, cut));
    }
    for (std::size_t i = 0; i < streams.size(); ++i) {
        const algorithm::testing::ReferenceResult expected =
            algorithm::testing::ReferenceInflate().run(streams[i]);
        Result actual = inflate(streams[i]);
        ASSERT_EQ(actual.error, expected.error) << "stream " << i;
        ASSERT_TRUE(actual.output == expected.output) << "stream " << i;
    }
}

// zlib's streams for many kinds of data, every strategy and several levels.
TEST(Inflate, DecodesWhatZlibWrites) {
    struct Strategy {
        const char* name;
        int value;
    } strategies[] = {{"default", Z_DEFAULT_STRATEGY},
                      {"filtered", Z_FILTERED},
                      {"huffman only", Z_HUFFMAN_ONLY},
                      {"rle", Z_RLE},
                      {"fixed", Z_FIXED}};
    unsigned seed = 1;
    for (const char* kind : {"text", "random", "runs", "mixed"}) {
        for (std::size_t size : {std::size_t{0}, std::size_t{1}, std::size_t{1000},
                                 std::size_t{70000}, std::size_t{300000}}) {
            const std::string data = sampleData(kind, size, seed++);
            for (const Strategy& strategy : strategies) {
                for (int level : {1, 6, 9}) {
                    const std::string compressed = zlibDeflate(data, level, strategy.value);
                    Result r = inflate(compressed);
                    ASSERT_EQ(r.error, "")
                        << kind << " " << size << " " << strategy.name << " " << level;
                    ASSERT_TRUE(r.output == data)
                        << kind << " " << size << " " << strategy.name << " " << level;
                }
            }
        }
    }
}

TEST(Inflate, InputDeliveredInSmallPiecesDecodesTheSame) {
    const std::string data = sampleData("mixed", 120000, 99);
    const std::string compressed = zlibDeflate(data, 6, Z_DEFAULT_STRATEGY);
    for (std::uint32_t piece : {1u, 7u, 4096u}) {
        stream::fakes::ScriptedInput input(compressed, piece);
        stream::fakes::RecordingOutput output;
        algorithm::InflateDecompressor inflater;
        EXPECT_EQ(inflater.process(input, output), data.size());
        EXPECT_TRUE(output.bytes == data) << "pieces of " << piece;
    }
}

TEST(Inflate, EveryProperPrefixEndsInAnErrorOrAShortOutput) {
    const std::string data = sampleData("text", 5000, 5) + sampleData("random", 300, 6);
    for (int strategy : {Z_DEFAULT_STRATEGY, Z_FIXED}) {
        const std::string compressed = zlibDeflate(data, 6, strategy);
        for (std::size_t length = 0; length < compressed.size(); ++length) {
            Result r = inflate(compressed.substr(0, length));
            Result piecewise = inflate(compressed.substr(0, length), 3);
            EXPECT_EQ(piecewise.error, r.error) << "prefix " << length;
            EXPECT_TRUE(piecewise.output == r.output) << "prefix " << length;
            // Zero bits past the end may complete the final code of the last byte, nothing more.
            const bool complete = r.error.empty() && r.output == data;
            EXPECT_TRUE(!complete || length + 1 == compressed.size()) << "prefix " << length;
            EXPECT_LE(r.output.size(), data.size() + 32 * 258) << "prefix " << length;
        }
    }
    // Stored data cut short after a whole window: that window stays written, the error
    // comes within a few missing bytes, and nothing after the window is made up.
    const std::string stored = storedBlock(true, std::string(40000, 's'));
    Result r = inflate(stored.substr(0, 35000));
    EXPECT_EQ(r.error, "error in compressed data in Decompressor");
    EXPECT_EQ(r.output, std::string(32768, 's'));
}

TEST(Inflate, CorruptedStreamsFailOnlyWithInflateErrors) {
    const std::string data = sampleData("mixed", 60000, 8);
    const std::string compressed = zlibDeflate(data, 9, Z_DEFAULT_STRATEGY);
    std::mt19937 gen(17);
    int failures = 0;
    for (int trial = 0; trial < 300; ++trial) {
        std::string damaged = compressed;
        damaged[gen() % damaged.size()] ^= static_cast<char>(1 + gen() % 255);
        Result r = inflate(damaged);
        if (!r.error.empty()) {
            ++failures;
            EXPECT_EQ(r.kind, "algorithm") << r.error;
        }
        // However the input arrives, the same bytes and the same end.
        Result piecewise = inflate(damaged, 5);
        EXPECT_EQ(piecewise.error, r.error) << "trial " << trial;
        EXPECT_TRUE(piecewise.output == r.output) << "trial " << trial;
    }
    EXPECT_GT(failures, 0);
}

// Every Deflate entry of the real-archive corpus, against zlib and the stored CRC-32.
TEST(Inflate, CorpusDeflateEntriesMatchZlib) {
    ZIPSFX_REQUIRE_CORPUS();
    std::size_t checked = 0;
    std::size_t comparedWithUnzip = 0;
    for (const testcorpus::Entry& entry : testcorpus::deflateEntries(testsupport::corpusDir())) {
        std::string expected;
        if (!testcorpus::zlibInflate(entry.compressed, expected)) continue;  // zlib refuses it too
        Result r = inflate(entry.compressed);
        EXPECT_EQ(r.error, "") << entry.archive << " " << entry.name;
        EXPECT_TRUE(r.output == expected) << entry.archive << " " << entry.name;
        // The archives of broken/ carry wrong CRCs on purpose.
        if (std::filesystem::path(entry.path).parent_path().filename() != "broken") {
            EXPECT_EQ(testcorpus::crc32Of(r.output), entry.crc)
                << entry.archive << " " << entry.name;
        }
        std::string unzipped;
        if (testcorpus::unzipPipe(entry, unzipped)) {
            EXPECT_TRUE(r.output == unzipped) << "unzip -p " << entry.archive << " " << entry.name;
            ++comparedWithUnzip;
        }
        ++checked;
    }
    EXPECT_GT(checked, 100u);
    if (testcorpus::unzipAvailable()) {
        EXPECT_GT(comparedWithUnzip, 100u);
    }
}

}  // namespace

namespace {

// Zero bits past the end of a truncated stream decode as codes for four bytes at most, as
// the plain decoder's: a block whose all-zero code is a literal would otherwise make output
// from nothing. The literal 'a' is "0" (and the end of the block "1"), so a stream of k zero
// bytes holds 8k of them; the window is written out once 32,768 are decoded, so whether the
// bytes past the end filled it shows in the output, and the streams around that point show
// where decoding from zero bits stops.
TEST(Inflate, ZeroBitsPastTheEndDecodeForFourBytesAtMost) {
    BitWriter header;
    // Code-length code, in the order 16 17 18 0 ... 1: 18 = "0", 0 = "10", 1 = "11".
    dynamicHeader(header, 257, 1, {0, 0, 1, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2});
    header.code(0, 1).bits(97 - 11, 7);   // 97 zeros
    header.code(3, 2);                    // 'a': 1
    header.code(0, 1).bits(138 - 11, 7);  // 138 zeros
    header.code(0, 1).bits(20 - 11, 7);   // 20 zeros
    header.code(3, 2);                    // end of block: 1
    header.code(3, 2);                    // distance 0: 1
    const std::string start = header.bytes();
    bool someFilledTheWindow = false;
    bool someDidNot = false;
    for (std::size_t zeros = 4080; zeros < 4100; ++zeros) {
        SCOPED_TRACE(zeros);
        const std::string stream = start + std::string(zeros, '\0');
        const algorithm::testing::ReferenceResult expected =
            algorithm::testing::ReferenceInflate().run(stream);
        const Result actual = inflate(stream);
        EXPECT_EQ(actual.error, "error in compressed data in Decompressor");
        EXPECT_EQ(actual.error, expected.error);
        EXPECT_TRUE(actual.output == expected.output) << actual.output.size();
        EXPECT_TRUE(actual.output.empty() || actual.output == std::string(32768, 'a'));
        (actual.output.empty() ? someDidNot : someFilledTheWindow) = true;
    }
    EXPECT_TRUE(someFilledTheWindow);
    EXPECT_TRUE(someDidNot);
}

}  // namespace
