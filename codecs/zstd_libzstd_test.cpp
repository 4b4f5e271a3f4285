// The Zstandard decompressor against libzstd's encoder: frames made here at levels 1, 3 and 19,
// with and without checksum and content size, with long-distance matching, of text (Huffman
// literals, repeat offsets), random bytes (raw blocks), runs (RLE blocks) and several frames;
// every one decodes to its source. Every prefix of a frame is refused, as are a wrong checksum
// and a wrong content size.
#include <gtest/gtest.h>
#include <zstd.h>

#include <random>
#include <string>

#include "codecs/zstd_decompressor.h"
#include "tests/support/test_zstd_frames.h"
#include "errors/algorithm_exception.h"
#include "stream/memory_input.h"
#include "tests/support/test_streams.h"

namespace {

std::string decodeAll(const std::string& data) {
    stream::MemoryInput input(data);
    stream::fakes::RecordingOutput output;
    algorithm::ZstdDecompressor decompressor;
    const std::uint64_t written = decompressor.process(input, output);
    EXPECT_EQ(written, output.bytes.size());
    return output.bytes;
}

bool refused(const std::string& data) {
    try {
        decodeAll(data);
        return false;
    } catch (const algorithm::Exception&) {
        return true;
    }
}

std::string randomBytes(std::size_t n, unsigned seed) {
    std::mt19937 gen(seed);
    std::string bytes(n, '\0');
    for (char& c : bytes) c = static_cast<char>(gen());
    return bytes;
}

// Words drawn with skewed odds: Huffman literals, many matches and repeat offsets.
std::string text(std::size_t n, unsigned seed) {
    static const char* const WORDS[] = {"the ",     "zip ",    "entry ",  "of ",
                                        "frame ",   "window ", "block\n", "Literal ",
                                        "offset, ", "42 ",     "match "};
    std::mt19937 gen(seed);
    std::string out;
    while (out.size() < n) {
        const unsigned r = gen();
        out += WORDS[(r % 11) * (r % 7) % 11];
        if (r % 97 == 0) out += std::to_string(r);
    }
    out.resize(n);
    return out;
}

struct Params {
    int level = 3;
    bool checksum = true;
    bool contentSize = true;  // false: streamed, the frame does not state it
    int windowLog = 0;
    bool longMatches = false;
};

std::string compress(const std::string& data, const Params& p) {
    ZSTD_CCtx* cctx = ZSTD_createCCtx();
    ZSTD_CCtx_setParameter(cctx, ZSTD_c_compressionLevel, p.level);
    ZSTD_CCtx_setParameter(cctx, ZSTD_c_checksumFlag, p.checksum ? 1 : 0);
    ZSTD_CCtx_setParameter(cctx, ZSTD_c_contentSizeFlag, p.contentSize ? 1 : 0);
    if (p.windowLog != 0) ZSTD_CCtx_setParameter(cctx, ZSTD_c_windowLog, p.windowLog);
    if (p.longMatches) ZSTD_CCtx_setParameter(cctx, ZSTD_c_enableLongDistanceMatching, 1);
    std::string out(ZSTD_compressBound(data.size()), '\0');
    std::size_t size;
    if (p.contentSize) {
        size = ZSTD_compress2(cctx, out.data(), out.size(), data.data(), data.size());
    } else {
        ZSTD_inBuffer in{data.data(), data.size(), 0};
        ZSTD_outBuffer o{out.data(), out.size(), 0};
        while (ZSTD_compressStream2(cctx, &o, &in, ZSTD_e_end) != 0) {
        }
        size = o.pos;
    }
    ZSTD_freeCCtx(cctx);
    EXPECT_FALSE(ZSTD_isError(size));
    out.resize(size);
    return out;
}

struct LibCase {
    const char* description;
    std::string data;
    Params params;
};

std::string longDistance() {
    const std::string far = randomBytes(200000, 7);
    return far + text(3 << 20, 8) + far;
}

TEST(ZstdLibzstd, FramesDecodeToTheirSource) {
    const std::string big = text(1500000, 1);
    const LibCase cases[] = {
        {"empty", "", {}},
        {"empty, streamed", "", {3, true, false}},
        {"small text, level 1", text(100, 2), {1}},
        {"text, level 1, no checksum", big, {1, false}},
        {"text, level 3", big, {3}},
        {"text, level 19", big, {19}},
        {"text, level 19, streamed", big, {19, true, false}},
        {"text, streamed, 1 KiB window (slides)", text(300000, 3), {3, true, false, 10}},
        {"text, streamed, 64 KiB window (slides)", big, {5, false, false, 16}},
        {"random bytes (raw blocks)", randomBytes(400000, 4), {3}},
        {"runs (RLE blocks)", std::string(300000, 'r') + "x" + std::string(200000, '\0'), {3}},
        {"long matches, 8 MiB window", longDistance(), {3, true, false, 23, true}},
        {"mixed", randomBytes(1000, 5) + big.substr(0, 300000) + std::string(70000, 'z'), {9}},
    };
    for (const LibCase& c : cases) {
        SCOPED_TRACE(c.description);
        const std::string frame = compress(c.data, c.params);
        ASSERT_TRUE(decodeAll(frame) == c.data);
    }
}

// Frames of one source at three levels after one another, with skippable frames between.
TEST(ZstdLibzstd, SeveralFramesDecodeOneAfterTheOther) {
    const std::string a = text(200000, 11), b = randomBytes(5000, 12), c = text(70, 13);
    const std::string data = compress(a, {1}) + zstdtest::skippable(5, "meta") +
                             compress(b, {3, false}) + compress(c, {19, true, false}) +
                             zstdtest::skippable(0, "");
    EXPECT_TRUE(decodeAll(data) == a + b + c);
}

// XXH64 over content of every length to 70 (each tail shape, below and above one stripe) and
// fed in pieces that cross stripes: the same frames re-blocked as raw blocks of odd sizes,
// with libzstd's checksum.
TEST(ZstdLibzstd, ChecksumsMatchLibzstdsForEveryShape) {
    const std::string source = text(700, 21);
    for (std::size_t n = 0; n <= 70; ++n) {
        SCOPED_TRACE(n);
        const std::string data = source.substr(0, n);
        const std::string frame = compress(data, {3});
        ASSERT_EQ(decodeAll(frame), data);
        const std::string sum = frame.substr(frame.size() - 4);
        std::string pieces = zstdtest::windowed(0);
        for (std::size_t at = 0, step = 1; at < n; at += step, step = step * 3 % 37 + 1)
            pieces += zstdtest::rawBlock(data.substr(at, step), false);
        pieces += zstdtest::rawBlock("", true);
        pieces[4] = 0x04;  // the checksum flag
        ASSERT_EQ(decodeAll(pieces + sum), data);
        std::string wrong = sum;
        wrong[0] = static_cast<char>(wrong[0] ^ 1);
        EXPECT_TRUE(refused(pieces + wrong));
    }
    std::string longer = compress(source, {3});
    longer.back() = static_cast<char>(longer.back() ^ 0x80);
    EXPECT_TRUE(refused(longer));
}

TEST(ZstdLibzstd, EveryPrefixOfAFrameIsRefused) {
    for (const Params& p : {Params{3}, Params{19, false, false}}) {
        const std::string frame = compress(text(6000, 31) + randomBytes(300, 32), p);
        ASSERT_EQ(decodeAll(frame).size(), 6300u);
        for (std::size_t n = 0; n < frame.size(); ++n)
            EXPECT_TRUE(refused(frame.substr(0, n))) << n;
    }
}

// The frame states its content size in its header (single segment, after the descriptor):
// one more or one less is refused.
TEST(ZstdLibzstd, AContentSizeThatLiesIsRefused) {
    const std::string data = text(1000, 41);
    const std::string frame = compress(data, {3, false});
    ASSERT_EQ(static_cast<unsigned char>(frame[4]) & 0xE0, 0x60u);  // two bytes, single segment
    for (int delta : {-1, 1}) {
        std::string lying = frame;
        lying[5] = static_cast<char>(lying[5] + delta);
        EXPECT_TRUE(refused(lying)) << delta;
    }
}

}  // namespace
