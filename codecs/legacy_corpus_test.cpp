// The legacy methods on real archives made by other tools (../shared/corpus): every Shrink
// and Implode entry must decode to what Info-ZIP unzip gives for it, every Reduce entry to
// the bytes of its twin named in REDUCE_XREF.tsv, and all of them to the size and CRC-32 of
// their headers. The headerless streams of raw-streams/ must decode to their original files.
// Archives are walked with a few lines of test-only ZIP parsing, not with the system's reader.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "codecs/crc32.h"
#include "codecs/implode_decompressor.h"
#include "codecs/reduce_decompressor.h"
#include "codecs/shrink_decompressor.h"
#include "stream/memory_input.h"
#include "stream/memory_output.h"
#include "tests/support/test_support.h"

namespace {

namespace fs = std::filesystem;

struct Entry {
    std::string name;
    unsigned method = 0;
    unsigned flags = 0;
    std::uint32_t crc = 0;
    std::uint32_t compressedSize = 0;
    std::uint32_t uncompressedSize = 0;
    std::size_t dataOffset = 0;
};

std::uint32_t le16(const std::string& bytes, std::size_t at) {
    return static_cast<std::uint8_t>(bytes.at(at)) | static_cast<std::uint8_t>(bytes.at(at + 1))
                                                         << 8;
}
std::uint32_t le32(const std::string& bytes, std::size_t at) {
    return le16(bytes, at) | le16(bytes, at + 2) << 16;
}

// The entries of an archive from its central directory, data offsets from the local headers.
std::vector<Entry> listEntries(const std::string& archive) {
    std::size_t end = archive.rfind(std::string("PK\x05\x06", 4));
    if (end == std::string::npos) return {};
    const unsigned count = le16(archive, end + 10);
    std::size_t at = le32(archive, end + 16);
    std::vector<Entry> entries;
    for (unsigned i = 0; i < count; ++i) {
        Entry entry;
        entry.flags = le16(archive, at + 8);
        entry.method = le16(archive, at + 10);
        entry.crc = le32(archive, at + 16);
        entry.compressedSize = le32(archive, at + 20);
        entry.uncompressedSize = le32(archive, at + 24);
        const unsigned nameLength = le16(archive, at + 28);
        const unsigned extraLength = le16(archive, at + 30);
        const unsigned commentLength = le16(archive, at + 32);
        const std::size_t local = le32(archive, at + 42);
        entry.name = archive.substr(at + 46, nameLength);
        entry.dataOffset = local + 30 + le16(archive, local + 26) + le16(archive, local + 28);
        entries.push_back(entry);
        at += 46 + nameLength + extraLength + commentLength;
    }
    return entries;
}

bool isLegacy(unsigned method) {
    return method >= 1 && method <= 6;
}

std::string methodName(unsigned method) {
    if (method == 1) return "shrink";
    if (method == 6) return "implode";
    return "reduce" + std::to_string(method - 1);
}

// Decodes an entry's data with the decompressor its method calls for, given the sizes as
// the ZIP reader gives them: the compressed size to Shrink, the uncompressed one to the rest.
std::string decode(unsigned method, unsigned flags, const std::string& data,
                   std::uint64_t compressedSize, std::uint64_t uncompressedSize) {
    stream::MemoryInput input(data);
    stream::MemoryOutput output;
    if (method == 1) {
        algorithm::ShrinkDecompressor shrink;
        shrink.process(input, output, compressedSize);
    } else if (method == 6) {
        algorithm::zip::ImplodeDecompressor implode((flags & 4) != 0, (flags & 2) != 0);
        implode.reset();
        implode.uncompressedSize.set(uncompressedSize);
        implode.process(input, output);
        implode.finish();
    } else {
        algorithm::ReduceDecompressor reduce(method - 1);
        reduce.process(input, output, uncompressedSize);
    }
    return output.bytes();
}

std::uint32_t crc32(const std::string& bytes) {
    return ~algorithm::Crc32::advance(
        0xFFFFFFFF, reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
}

// unzip -p for one entry, or nothing when unzip cannot be run here or cannot name the entry
// on its command line (names outside plain ASCII, or with its wildcard characters).
struct Oracle {
    bool available = false;
    std::string bytes;
};

Oracle unzipEntry(const fs::path& archive, const std::string& name) {
#ifdef _WIN32
    (void)archive;
    (void)name;
    return {};
#else
    for (char c : name) {
        if (c < 0x20 || c > 0x7E || c == '\'' || c == '*' || c == '?' || c == '[' || c == '\\')
            return {};
    }
    const std::string command = "unzip -p '" + archive.string() + "' '" + name + "' 2>/dev/null";
    std::FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return {};
    Oracle oracle;
    char buffer[65536];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) oracle.bytes.append(buffer, n);
    oracle.available = pclose(pipe) == 0;
    return oracle;
#endif
}

bool unzipPresent() {
#ifdef _WIN32
    return false;
#else
    return std::system("unzip -v >/dev/null 2>&1") == 0;
#endif
}

std::vector<std::string> splitTabs(const std::string& line) {
    std::vector<std::string> fields;
    std::stringstream in(line);
    std::string field;
    while (std::getline(in, field, '\t')) fields.push_back(field);
    return fields;
}

std::vector<std::vector<std::string>> readTable(const fs::path& path) {
    std::stringstream in(testsupport::readFile(path));
    std::vector<std::vector<std::string>> rows;
    std::string line;
    std::getline(in, line);  // the header
    while (std::getline(in, line)) {
        if (!line.empty()) rows.push_back(splitTabs(line));
    }
    return rows;
}

// Counts what the corpus covered, so a run shows it.
struct Coverage {
    std::map<std::string, int> entries;
    void count(unsigned method, unsigned flags) {
        std::string key = methodName(method);
        if (method == 6)
            key +=
                std::string((flags & 2) ? " 8K" : " 4K") + ((flags & 4) ? "/3 trees" : "/2 trees");
        ++entries[key];
    }
    std::string text() const {
        std::string out;
        for (const auto& [key, n] : entries) out += key + ": " + std::to_string(n) + "  ";
        return out;
    }
};

TEST(LegacyCorpus, EveryEntryMatchesItsHeaderAndUnzip) {
    ZIPSFX_REQUIRE_CORPUS();
    const fs::path corpus = testsupport::corpusDir();
    // The archives that ENTRIES.tsv lists with a legacy method, and how many such entries.
    std::map<std::string, int> archives;
    int listed = 0;
    for (const auto& row : readTable(corpus / "ENTRIES.tsv")) {
        ASSERT_GE(row.size(), 3u);
        if (isLegacy(static_cast<unsigned>(std::stoul(row[2])))) {
            ++archives[row[0]];
            ++listed;
        }
    }
    const bool oracle = unzipPresent();
    Coverage coverage;
    int decodedEntries = 0;
    int compared = 0;
    for (const auto& [file, count] : archives) {
        const std::string archive = testsupport::readFile(corpus / file);
        for (const Entry& entry : listEntries(archive)) {
            if (!isLegacy(entry.method)) continue;
            SCOPED_TRACE(file + " " + entry.name);
            const std::string decoded =
                decode(entry.method, entry.flags, archive.substr(entry.dataOffset),
                       entry.compressedSize, entry.uncompressedSize);
            coverage.count(entry.method, entry.flags);
            ++decodedEntries;
            EXPECT_EQ(decoded.size(), entry.uncompressedSize);
            EXPECT_EQ(crc32(decoded), entry.crc);
            if (oracle && (entry.method == 1 || entry.method == 6)) {
                const Oracle expected = unzipEntry(corpus / file, entry.name);
                if (expected.available) {
                    EXPECT_TRUE(decoded == expected.bytes);
                    ++compared;
                }
            }
        }
    }
    std::printf("legacy entries decoded: %s\ncompared with unzip -p: %d\n", coverage.text().c_str(),
                compared);
    EXPECT_EQ(decodedEntries, listed);
}

TEST(LegacyCorpus, ReduceEntriesDecodeToTheBytesOfTheirTwins) {
    ZIPSFX_REQUIRE_CORPUS();
    const fs::path corpus = testsupport::corpusDir();
    int twins = 0;
    for (const auto& row : readTable(corpus / "REDUCE_XREF.tsv")) {
        ASSERT_GE(row.size(), 7u);
        SCOPED_TRACE(row[0] + " " + row[1]);
        const std::string archive = testsupport::readFile(corpus / row[0]);
        const std::string twinArchive = testsupport::readFile(corpus / row[5]);
        std::string decoded;
        bool found = false;
        for (const Entry& entry : listEntries(archive)) {
            if (entry.name != row[1]) continue;
            ASSERT_TRUE(entry.method >= 2 && entry.method <= 5);
            decoded = decode(entry.method, entry.flags, archive.substr(entry.dataOffset),
                             entry.compressedSize, entry.uncompressedSize);
            found = true;
        }
        ASSERT_TRUE(found);
        // The twin is decoded by a method unzip reads; where unzip is absent, the twin's
        // header CRC-32 and size stand in for its bytes.
        for (const Entry& twin : listEntries(twinArchive)) {
            if (twin.name != row[6]) continue;
            EXPECT_EQ(crc32(decoded), twin.crc);
            EXPECT_EQ(decoded.size(), twin.uncompressedSize);
            const Oracle expected = unzipEntry(corpus / row[5], twin.name);
            if (expected.available) {
                EXPECT_TRUE(decoded == expected.bytes);
            }
            ++twins;
        }
    }
    EXPECT_GT(twins, 0);
}

TEST(LegacyCorpus, RawStreamsDecodeToTheirOriginalFiles) {
    ZIPSFX_REQUIRE_CORPUS();
    const fs::path folder = testsupport::corpusDir() / "raw-streams" / "megazeux";
    int streams = 0;
    for (const auto& row : readTable(folder / "RAW_STREAMS.tsv")) {
        ASSERT_GE(row.size(), 5u);
        SCOPED_TRACE(row[0]);
        const unsigned method = static_cast<unsigned>(std::stoul(row[1]));
        const unsigned flags =
            method == 6 ? static_cast<unsigned>(std::stoul(row[2], nullptr, 16)) : 0;
        const std::string stream = testsupport::readFile(folder / row[0]);
        const std::string original = testsupport::readFile(folder / row[4]);
        EXPECT_TRUE(decode(method, flags, stream, stream.size(), original.size()) == original);
        ++streams;
    }
    EXPECT_EQ(streams, 24);
}

}  // namespace
