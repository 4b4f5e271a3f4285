// bzip2 decoding cross-checked with libbz2 (host build only): libbz2 compresses data of many
// shapes at every level, and the decoder must give back the same bytes; streams of several
// levels one after the other; damaged streams either fail or give the original bytes, never
// other bytes.
#include <bzlib.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "codecs/bzip2_decompressor.h"
#include "errors/algorithm_exception.h"
#include "stream/memory_input.h"
#include "stream/memory_output.h"

namespace {

std::string compress(const std::string& data, int level) {
    unsigned int size = static_cast<unsigned int>(data.size() + data.size() / 100 + 600);
    std::string out(size, '\0');
    const int result =
        BZ2_bzBuffToBuffCompress(&out[0], &size, const_cast<char*>(data.data()),
                                 static_cast<unsigned int>(data.size()), level, 0, 0);
    EXPECT_EQ(result, BZ_OK);
    out.resize(size);
    return out;
}

// The bytes, or "error: " and the message.
std::string decode(algorithm::Bzip2Decompressor& decompressor, const std::string& data) {
    stream::MemoryInput input(data);
    stream::MemoryOutput output;
    try {
        const std::uint64_t written = decompressor.process(input, output);
        EXPECT_EQ(written, output.bytes().size());
    } catch (const algorithm::Exception& failure) {
        return "error: " + failure.message();
    }
    return output.bytes();
}

std::string randomBytes(std::mt19937& random, std::size_t size, unsigned alphabet) {
    std::string bytes(size, '\0');
    for (char& b : bytes) b = static_cast<char>(random() % alphabet);
    return bytes;
}

// Runs of one byte of every length from 1 to 600, the lengths around the run-length stage's
// 4 + 255 included, between other bytes.
std::string runsOfEveryLength() {
    std::string bytes;
    for (int length = 1; length <= 600; ++length) {
        bytes += std::string(static_cast<std::size_t>(length), static_cast<char>(length % 7));
        bytes += static_cast<char>(200 + length % 50);
    }
    return bytes;
}

struct Shape {
    const char* name;
    std::string data;
};

std::vector<Shape> shapes() {
    std::mt19937 random(26);
    std::string words;
    const char* const vocabulary[] = {"self", "extracting ", "archive ", "stub\n", "zip ", "the "};
    while (words.size() < 700000) words += vocabulary[random() % 6];
    std::string every;
    for (int i = 0; i < 256 * 3; ++i) every += static_cast<char>(i % 256);
    return {
        {"random bytes over 350 KB (several level 1 blocks)", randomBytes(random, 350000, 256)},
        {"four symbols over 1 MB", randomBytes(random, 1000000, 4)},
        {"words over 700 KB", words},
        {"runs of every length", runsOfEveryLength()},
        {"one byte value 1 MB long", std::string(1000000, 'z')},
        {"every byte value", every},
        {"one byte", "Q"},
    };
}

TEST(Bzip2Libbz2, EveryLevelDecodesToTheCompressedBytes) {
    algorithm::Bzip2Decompressor decompressor;
    for (const Shape& shape : shapes()) {
        for (int level : {1, 2, 5, 9}) {
            SCOPED_TRACE(std::string(shape.name) + ", level " + std::to_string(level));
            const std::string decoded = decode(decompressor, compress(shape.data, level));
            EXPECT_TRUE(decoded == shape.data) << decoded.substr(0, 80);
        }
    }
}

TEST(Bzip2Libbz2, StreamsOfSeveralLevelsFollowEachOther) {
    std::mt19937 random(12);
    std::string streams;
    std::string expected;
    for (int level : {9, 1, 3, 9}) {
        const std::string part = randomBytes(random, 150000, 16 + level);
        streams += compress(part, level);
        expected += part;
    }
    algorithm::Bzip2Decompressor decompressor;
    EXPECT_TRUE(decode(decompressor, streams) == expected);
}

// The CRCs make a damaged stream fail: a flipped bit anywhere but in the last byte's padding
// gives either an error or, where the bit did not matter, the original bytes.
TEST(Bzip2Libbz2, FlippedBitsNeverGiveOtherBytes) {
    std::mt19937 random(99);
    const std::string data = randomBytes(random, 20000, 20) + std::string(3000, 'r');
    const std::string stream = compress(data, 1);
    algorithm::Bzip2Decompressor decompressor;
    int failures = 0;
    for (int trial = 0; trial < 400; ++trial) {
        std::string damaged = stream;
        const std::size_t bit = random() % ((stream.size() - 1) * 8);
        damaged[bit / 8] = static_cast<char>(damaged[bit / 8] ^ (0x80 >> bit % 8));
        const std::string decoded = decode(decompressor, damaged);
        SCOPED_TRACE(bit);
        if (decoded.rfind("error: ", 0) == 0)
            ++failures;
        else
            EXPECT_TRUE(decoded == data);
    }
    EXPECT_GT(failures, 350);
}

}  // namespace
