// The later compression methods mksfx writes a folder in (LZMA, bzip2, xz, Zstandard), each at
// its lowest, default and highest level, checked by other tools: Python's zipfile decodes
// Deflate, bzip2 and LZMA and checks each CRC-32, 7-Zip tests every entry, and the xz and
// zstd tools check the raw xz streams and Zstandard frames. Also what each entry's local and
// central headers say: its method, the version needed for it and LZMA's end-marker flag.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "builder/command_line.h"
#include "builder/entry_compressor.h"
#include "builder/sfx_builder.h"
#include "builder/zip_writer.h"
#include "codecs/method_table.h"
#include "tests/support/test_failures.h"
#include "tests/support/test_support.h"
#include "tests/support/test_zip_tools.h"

namespace {

namespace fs = std::filesystem;
using builder::Compression;
using testsupport::readFile;
using testsupport::writeFile;
using ziptools::CommandResult;
using ziptools::run;
using ziptools::shellQuoted;

// For each entry: its name, then the central header's method, version needed and flags, then
// the local header's; for a file, "ok" when zipfile decoded it to the source's bytes, or
// "raw" when it wrote the entry's compressed bytes to RAW/<index> (the methods zipfile lacks).
const char* const LIST_SCRIPT = R"(
import os, struct, sys, zipfile
archive, source, raw = sys.argv[1:4]
with zipfile.ZipFile(archive) as z, open(archive, 'rb') as f:
    for index, i in enumerate(z.infolist()):
        f.seek(i.header_offset)
        head = f.read(30)
        version, flags, method = struct.unpack('<HHH', head[4:10])
        names, extras = struct.unpack('<HH', head[26:30])
        state = 'folder'
        if not i.is_dir():
            if i.compress_type in (93, 95):
                f.seek(i.header_offset + 30 + names + extras)
                with open(os.path.join(raw, str(index)), 'wb') as out:
                    out.write(f.read(i.compress_size))
                state = 'raw'
            else:
                with open(os.path.join(source, i.filename), 'rb') as original:
                    state = 'ok' if z.read(i) == original.read() else 'differs'
        print(i.filename, i.compress_type, i.extract_version, i.flag_bits, method, version,
              flags, state)
)";

struct Listed {
    std::string name;
    unsigned method, version, flags;
    unsigned localMethod, localVersion, localFlags;
    std::string state;
};

std::vector<Listed> listed(const fs::path& archive, const fs::path& source, const fs::path& raw) {
    const CommandResult result = ziptools::runPython(
        LIST_SCRIPT, shellQuoted(archive) + " " + shellQuoted(source) + " " + shellQuoted(raw));
    EXPECT_EQ(result.exitCode, 0) << result.output;
    std::vector<Listed> entries;
    std::istringstream lines(result.output);
    for (Listed entry; lines >> entry.name >> entry.method >> entry.version >> entry.flags >>
                       entry.localMethod >> entry.localVersion >> entry.localFlags >> entry.state;)
        entries.push_back(entry);
    return entries;
}

std::string randomBytes(std::size_t count) {
    std::mt19937 generator(2027);
    std::string bytes(count, '\0');
    for (char& c : bytes) c = static_cast<char>(generator() & 0xFF);
    return bytes;
}

// Text that every method shrinks, but not to nothing: numbered lines.
std::string text() {
    std::string lines;
    for (int i = 0; i < 20000; ++i) lines += "line " + std::to_string(i * 7919 % 100003) + "\n";
    return lines;
}

class ZipMethods : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(source() / "docs" / "empty");
        writeFile(source() / "docs" / "lines.txt", text());
        writeFile(source() / "noise.bin", randomBytes(6000));
        writeFile(source() / "zero.txt", "");
        writeFile(source() / "small.txt", std::string(3000, 'a'));
    }
    fs::path source() const { return work_.native() / "source"; }

    testsupport::TempDir work_;
};

struct MethodCase {
    Compression compression;
    const char* name;
    unsigned method;
    unsigned version;  // needed to extract
    std::vector<int> levels;
};

const MethodCase METHOD_CASES[] = {
    {Compression::Deflate, "deflate", 8, 20, {1, 6, 9}},
    {Compression::Lzma, "lzma", 14, 63, {1, 5, 9}},
    {Compression::Bzip2, "bzip2", 12, 46, {1, 9}},
    {Compression::Xz, "xz", 95, 63, {0, 6, 9}},
    {Compression::Zstd, "zstd", 93, 63, {1, 3, 19}},
};

// The frame's or stream's own check, as its tool reads it: zstd's frame header descriptor has
// the content checksum flag, xz's stream flags name CRC-64.
void expectRawStreamChecks(const MethodCase& c, const fs::path& raw, const std::string& original) {
    const std::string bytes = readFile(raw);
    ASSERT_GT(bytes.size(), 8u);
    const bool zstd = c.method == 93;
    if (zstd) {
        EXPECT_EQ(bytes.substr(0, 4), std::string("\x28\xB5\x2F\xFD", 4));
        EXPECT_NE(static_cast<unsigned char>(bytes[4]) & 0x04, 0) << "no content checksum";
    } else {
        EXPECT_EQ(bytes.substr(0, 6), std::string("\xFD"
                                                  "7zXZ\0",
                                                  6));
        EXPECT_EQ(static_cast<unsigned char>(bytes[7]), 0x04) << "not a CRC-64 check";
    }
    const fs::path decoded = raw.string() + ".out";
    const CommandResult decode = run(std::string(zstd ? "zstd -q -d -c " : "xz -d -c ") +
                                     shellQuoted(raw) + " > " + shellQuoted(decoded));
    ASSERT_EQ(decode.exitCode, 0) << decode.output;
    EXPECT_EQ(readFile(decoded), original);
}

TEST_F(ZipMethods, EachMethodAndLevelIsReadBackByOtherToolsWithItsHeaders) {
    for (const char* tool : {"python3", "7zz", "zstd", "xz"})
        if (!ziptools::installed(tool)) GTEST_SKIP() << tool << " is not installed";
    for (const MethodCase& c : METHOD_CASES) {
        for (int level : c.levels) {
            SCOPED_TRACE(std::string(c.name) + " level " + std::to_string(level));
            const fs::path archive = work_.native() / (std::string(c.name) + ".zip");
            writeFile(archive, builder::archiveFolder(source().string(), c.compression, level));
            const fs::path raw = work_.native() / (std::string(c.name) + std::to_string(level));
            fs::create_directories(raw);
            const std::vector<Listed> entries = listed(archive, source(), raw);
            ASSERT_EQ(entries.size(), 6u);
            for (std::size_t i = 0; i < entries.size(); ++i) {
                const Listed& e = entries[i];
                SCOPED_TRACE(e.name);
                EXPECT_EQ(e.localMethod, e.method);
                EXPECT_EQ(e.localVersion, e.version);
                EXPECT_EQ(e.localFlags, e.flags);
                if (e.state == "folder") {
                    EXPECT_EQ(e.method, 0u);
                    continue;
                }
                // Noise and the empty file do not shrink: stored, as version 1.0 needs.
                const bool stored = e.name == "noise.bin" || e.name == "zero.txt";
                EXPECT_EQ(e.method, stored ? 0u : c.method);
                EXPECT_EQ(e.version, stored ? 10u : c.version);
                // LZMA's streams end with the end marker, which bit 1 announces.
                EXPECT_EQ(e.flags & 0x02, !stored && c.method == 14 ? 0x02u : 0u);
                if (e.state == "raw")
                    expectRawStreamChecks(c, raw / std::to_string(i), readFile(source() / e.name));
                else
                    EXPECT_EQ(e.state, "ok");
            }
            // 7-Zip tests every entry of every method (its CRC-32 included).
            const CommandResult test = run("7zz t " + shellQuoted(archive));
            EXPECT_EQ(test.exitCode, 0) << test.output;
        }
    }
}

// With a password each method's data is encrypted (WinZip AES, method 99 naming the real one in
// its extra block); the headers still need the method's own version, and 7-Zip decrypts and
// decodes every entry.
TEST_F(ZipMethods, EncryptedEntriesOfEachMethodAreReadBackBy7Zip) {
    if (!ziptools::installed("7zz") || !ziptools::installed("python3"))
        GTEST_SKIP() << "7zz or python3 is not installed";
    for (const MethodCase& c : METHOD_CASES) {
        SCOPED_TRACE(c.name);
        const fs::path archive = work_.native() / (std::string(c.name) + "-aes.zip");
        writeFile(archive, builder::archiveFolder(source().string(), c.compression,
                                                  builder::methodChoice(c.compression).defaultLevel,
                                                  std::string("secret")));
        const CommandResult test = run("7zz t -psecret " + shellQuoted(archive));
        EXPECT_EQ(test.exitCode, 0) << test.output;
        bool found = false;
        for (const ziptools::PythonEntry& entry : ziptools::pythonEntries(archive)) {
            if (entry.name != "docs/lines.txt") continue;
            found = true;
            EXPECT_EQ(entry.versionNeeded, std::max(51u, c.version));
        }
        EXPECT_TRUE(found);
    }
}

// Levels reach the compressors (a higher one makes a smaller archive), and the later methods
// beat Deflate on text.
TEST_F(ZipMethods, LevelsAndMethodsOrderTheSizes) {
    std::map<std::string, std::size_t> size;
    for (const MethodCase& c : METHOD_CASES)
        for (int level : c.levels)
            size[std::string(c.name) + std::to_string(level)] =
                builder::archiveFolder(source().string(), c.compression, level).size();
    EXPECT_LT(size["deflate9"], size["deflate1"]);
    EXPECT_LT(size["xz9"], size["xz0"]);
    EXPECT_LT(size["lzma9"], size["deflate9"]);
    EXPECT_LT(size["xz6"], size["deflate9"]);
    EXPECT_LT(size["bzip29"], size["deflate9"]);
}

TEST_F(ZipMethods, ALevelOutsideTheMethodsRangeIsRefused) {
    const struct {
        Compression compression;
        int level;
    } cases[] = {{Compression::Lzma, 0},   {Compression::Lzma, 10}, {Compression::Bzip2, 0},
                 {Compression::Xz, 10},    {Compression::Zstd, 0},  {Compression::Zstd, 20},
                 {Compression::Deflate, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(builder::methodChoice(c.compression).name + std::string(" ") +
                     std::to_string(c.level));
        EXPECT_THROW(builder::archiveFolder(source().string(), c.compression, c.level),
                     builder::ArchiveError);
    }
}

// mksfx's own check decodes every entry with the stub's engine: a method whose row in the
// method table has a decoder is built and 7-Zip tests the executable; one without is refused
// with the stub's words and leaves nothing behind. The case switches itself over when the
// stub's decoder of the method arrives.
TEST_F(ZipMethods, MksfxWritesAMethodOnlyWhenTheStubDecodesIt) {
    for (const MethodCase& c : METHOD_CASES) {
        SCOPED_TRACE(c.name);
        builder::BuildOptions options;
        options.input = source().string();
        options.output = (work_.native() / (std::string(c.name) + ".exe")).string();
        options.compression = c.compression;
        options.level = builder::methodChoice(c.compression).defaultLevel;
        const auto method = static_cast<std::uint16_t>(c.method);
        if (algorithm::decodableMethod(method) != nullptr) {
            const builder::BuildResult built =
                builder::buildSelfExtractor(options, ZIPSFX_PE_FIXTURE);
            EXPECT_EQ(built.entries, 6u);
            if (ziptools::installed("7zz")) {
                const CommandResult test = run("7zz t " + shellQuoted(options.output));
                EXPECT_EQ(test.exitCode, 0) << test.output;
            }
        } else {
            const testsupport::Failure refused = testsupport::failureOf(
                [&] { builder::buildSelfExtractor(options, ZIPSFX_PE_FIXTURE); });
            EXPECT_THAT(refused.message,
                        testing::HasSubstr("the stub cannot extract \"docs/lines.txt\""));
            EXPECT_FALSE(fs::exists(options.output));
        }
    }
}

}  // namespace
