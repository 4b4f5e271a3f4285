// PPMd variant I as 7-Zip writes it into a ZIP: streams made here by 7zz at several orders,
// memory sizes and both restoration methods (with inputs large enough that a small model fills
// up and is restarted or cut off) decode to their files byte for byte; every prefix of a
// stream, bad headers, a memory size above the limit and a size that lies end in the
// decoder's own messages.
#include "codecs/ppmd_decompressor.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>

#include "errors/algorithm_exception.h"
#include "stream/memory_input.h"
#include "tests/support/test_streams.h"
#include "tests/support/test_support.h"

namespace {

namespace fs = std::filesystem;
using algorithm::PpmdDecompressor;
using stream::fakes::RecordingOutput;

std::string decode(const std::string& stream, std::uint64_t size) {
    PpmdDecompressor decompressor(nullptr, nullptr);
    stream::MemoryInput input(stream);
    RecordingOutput output;
    EXPECT_EQ(decompressor.process(input, output, size), size);
    return output.bytes;
}

// The message of what decoding throws, or "" when it does not.
std::string failureOf(const std::string& stream, std::uint64_t size) {
    try {
        PpmdDecompressor decompressor(nullptr, nullptr);
        stream::MemoryInput input(stream);
        RecordingOutput output;
        decompressor.process(input, output, size);
    } catch (const algorithm::Exception& caught) {
        EXPECT_EQ(caught.kind(), PpmdDecompressor::KIND);
        return caught.message();
    }
    return "";
}

// Words, numbers and punctuation in an order that repeats only in pieces: a model of 1 or
// 2 MiB fills up within the first few hundred KB of it.
std::string variedText(std::size_t size, unsigned seed) {
    std::mt19937 gen(seed);
    std::vector<std::string> words;
    for (int i = 0; i < 4000; ++i) {
        std::string word;
        for (unsigned n = 2 + gen() % 9; n != 0; --n)
            word.push_back(static_cast<char>('a' + gen() % 26));
        words.push_back(word);
    }
    std::string text;
    while (text.size() < size) {
        for (unsigned n = 3 + gen() % 12; n != 0; --n) text += words[gen() % words.size()] + ' ';
        text += std::to_string(gen() % 100000) + (gen() % 7 == 0 ? ",\n" : ".\n");
        if (gen() % 50 == 0) text += std::string(gen() % 300, static_cast<char>(gen()));
    }
    text.resize(size);
    return text;
}

bool have7zz() {
    return std::system("7zz i >/dev/null 2>&1") == 0;
}

unsigned le16(const std::string& b, std::size_t at) {
    return static_cast<std::uint8_t>(b[at]) | static_cast<std::uint8_t>(b[at + 1]) << 8;
}
std::uint32_t le32(const std::string& b, std::size_t at) {
    return le16(b, at) | static_cast<std::uint32_t>(le16(b, at + 2)) << 16;
}

// The compressed data of the one entry of a ZIP that 7zz made with `options` from `content`.
std::string sevenZipStream(const std::string& content, const std::string& options) {
    testsupport::TempDir dir;
    const fs::path file = dir.native() / "f.txt";
    testsupport::writeFile(file, content);
    const fs::path archive = dir.native() / "x.zip";
    const std::string make = "cd '" + dir.native().string() + "' && 7zz a -tzip " + options +
                             " x.zip f.txt >/dev/null 2>&1";
    if (std::system(make.c_str()) != 0) return "";
    const std::string zip = testsupport::readFile(archive);
    // 7zz writes to a file, so the local header has the sizes.
    EXPECT_EQ(le16(zip, 8), 98u) << "not PPMd";
    EXPECT_EQ(le32(zip, 22), content.size());
    const std::size_t data = 30 + le16(zip, 26) + le16(zip, 28);
    return zip.substr(data, le32(zip, 18));
}

struct MadeCase {
    const char* options;
    std::size_t size;
    unsigned order, memoryMib, restoration;  // what the header must say
};

const MadeCase MADE[] = {
    {"-mm=PPMd -mx=1", 3000000, 4, 1, 0},
    {"-mm=PPMd -mx=5", 1500000, 8, 16, 0},
    {"-mm=PPMd -mx=9", 1500000, 12, 32, 1},
    {"-mm=PPMd:o=2:mem=1m", 1000000, 2, 1, 0},
    {"-mm=PPMd:o=16:mem=1m", 3000000, 16, 1, 0},
    {"-mm=PPMd:o=6:mem=3m", 2000000, 6, 3, 0},
    // The cut-off method with memory that fills: the model is pruned, not restarted.
    {"-mx=9 -mm=PPMd:o=16:mem=1m", 3000000, 16, 1, 1},
    {"-mx=7 -mm=PPMd:o=6:mem=2m", 4000000, 6, 2, 1},
    {"-mx=8 -mm=PPMd:o=3:mem=1m", 2000000, 3, 1, 1},
};

TEST(Ppmd, StreamsThat7zzMakesDecodeToTheirFiles) {
    if (!have7zz()) GTEST_SKIP() << "no 7zz to make the streams";
    unsigned seed = 1;
    for (const MadeCase& c : MADE) {
        SCOPED_TRACE(c.options);
        const std::string text = variedText(c.size, seed++);
        const std::string stream = sevenZipStream(text, c.options);
        ASSERT_GT(stream.size(), 2u);
        const unsigned header = le16(stream, 0);
        EXPECT_EQ((header & 0x0F) + 1, c.order);
        EXPECT_EQ(((header >> 4) & 0xFF) + 1, c.memoryMib);
        EXPECT_EQ(header >> 12, c.restoration);
        const std::string decoded = decode(stream, text.size());
        ASSERT_EQ(decoded.size(), text.size());
        std::size_t first = 0;
        while (first < text.size() && decoded[first] == text[first]) ++first;
        EXPECT_EQ(first, text.size()) << "first difference";
    }
}

// Small files, a run and a file of every byte value: the order-0 context and the binary
// contexts decide most of their symbols.
TEST(Ppmd, SmallFilesAndRunsDecode) {
    if (!have7zz()) GTEST_SKIP() << "no 7zz to make the streams";
    std::string allBytes;
    for (int round = 0; round < 40; ++round)
        for (int b = 0; b < 256; ++b) allBytes.push_back(static_cast<char>(b * (round + 1)));
    for (const std::string& text : {std::string(200, 'q') + "abracadabra" + std::string(50, 'q'),
                                    std::string(100000, 'z'), variedText(3000, 9), allBytes}) {
        SCOPED_TRACE(text.size());
        const std::string stream = sevenZipStream(text, "-mm=PPMd -mx=5");
        EXPECT_EQ(decode(stream, text.size()), text);
    }
}

// Cut anywhere, a stream ends in a message, never in wrong output; only the bytes after the
// last one the decoder needs (the writer's end mark and flush) may go unnoticed.
TEST(Ppmd, EveryPrefixOfAStreamFailsWithAMessage) {
    if (!have7zz()) GTEST_SKIP() << "no 7zz to make the streams";
    const std::string text = variedText(2000, 5);
    const std::string stream = sevenZipStream(text, "-mm=PPMd:o=6:mem=1m");
    ASSERT_GT(stream.size(), 100u);
    std::size_t unnoticed = 0;
    for (std::size_t n = 0; n < stream.size(); ++n) {
        SCOPED_TRACE(n);
        const std::string message = failureOf(stream.substr(0, n), text.size());
        if (message.empty()) {
            ++unnoticed;
            EXPECT_EQ(decode(stream.substr(0, n), text.size()), text);
            EXPECT_GE(n, stream.size() - 6);
        } else if (n < 2) {
            EXPECT_EQ(message, PpmdDecompressor::HEADER_MISSING);
        } else {
            EXPECT_EQ(message, PpmdDecompressor::TRUNCATED);
        }
    }
    EXPECT_LE(unnoticed, 6u);
}

TEST(Ppmd, BadHeadersAndLyingSizesFail) {
    // Order 1 (field 0), restoration 2 and 15, memory 129 MiB and 256 MiB; then range coder
    // data that no encoder writes (its first four bytes all set).
    const std::string tail = std::string("\x00\x10\x20\x30\x40\x50", 6);
    struct Case {
        const char* description;
        std::string stream;
        const char* message;
    } cases[] = {
        {"order 1", std::string("\x70\x00", 2) + tail, PpmdDecompressor::BAD_ORDER},
        {"freeze restoration", std::string("\x75\x20", 2) + tail,
         PpmdDecompressor::BAD_RESTORATION},
        {"restoration 15", std::string("\x75\xF0", 2) + tail, PpmdDecompressor::BAD_RESTORATION},
        {"129 MiB", std::string("\x05\x08", 2) + tail, PpmdDecompressor::MEMORY_TOO_LARGE},
        {"256 MiB", std::string("\xF5\x0F", 2) + tail, PpmdDecompressor::MEMORY_TOO_LARGE},
        {"one byte", std::string("\x75", 1), PpmdDecompressor::HEADER_MISSING},
        {"code all ones", std::string("\x75\x00\xFF\xFF\xFF\xFF", 6) + tail,
         PpmdDecompressor::BAD_DATA},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.description);
        EXPECT_EQ(failureOf(c.stream, 10), c.message);
    }
}

TEST(Ppmd, TheMemoryLimitIsTheLargestThatPasses) {
    // 128 MiB (field 127) is accepted: the stream then fails only for its data.
    const std::string stream = std::string("\xF5\x07", 2) + std::string("\x00\x00\x00\x00", 4);
    EXPECT_EQ(failureOf(stream, 100), PpmdDecompressor::TRUNCATED);
}

TEST(Ppmd, ASizeThatLiesFails) {
    if (!have7zz()) GTEST_SKIP() << "no 7zz to make the streams";
    const std::string text = variedText(5000, 3);
    const std::string stream = sevenZipStream(text, "-mm=PPMd -mx=5");
    // A larger size runs into the end mark that 7-Zip writes.
    EXPECT_EQ(failureOf(stream, text.size() + 1), PpmdDecompressor::EARLY_END);
    EXPECT_EQ(failureOf(stream, text.size() + 1000), PpmdDecompressor::EARLY_END);
    // A smaller one makes that many bytes, which the entry's CRC-32 then rejects.
    EXPECT_EQ(decode(stream, 100), text.substr(0, 100));
}

// Random data after a valid header: a message or bytes, never a crash or a hang (the range
// decoder's divisions by a range cut to zero are caught).
TEST(Ppmd, RandomDataEndsInAMessageOrBytes) {
    std::mt19937 gen(77);
    for (int round = 0; round < 200; ++round) {
        std::string stream = std::string("\x75\x00", 2);
        for (int i = 0; i < 300; ++i) stream.push_back(static_cast<char>(gen()));
        const std::string message = failureOf(stream, 5000);
        if (!message.empty()) {
            EXPECT_TRUE(message == PpmdDecompressor::TRUNCATED ||
                        message == PpmdDecompressor::BAD_DATA ||
                        message == PpmdDecompressor::EARLY_END)
                << message;
        }
    }
}

}  // namespace
