// Single-byte corruption and truncation of small real archives, one or two per method: every
// byte inverted, every byte with its lowest bit flipped, and every proper prefix. Each damaged
// archive, placed behind a stub as in a self-extracting file, must extract the right files or
// end in a clean exception of the family (a CRC mismatch among them); never a crash or a hang,
// never a file outside the destination, never a file left half written. The expected files
// are the sizes and CRC-32 values that the corpus's own table gives for each entry (a peer's
// figures); the CRC here is the bitwise definition, not the system's table-driven one.
//
// The Windows build runs every fifth byte position and length under Wine; the host build
// runs them all.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <fstream>
#include <cstdio>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "tests/hostile/extraction_sandbox.h"
#include "tests/hostile/watchdog.h"
#include "tests/support/test_support.h"
#include "tests/support/test_zip_builder.h"

namespace {

namespace fs = std::filesystem;

// A case that takes longer than this hangs: the slowest intact archive here extracts in
// milliseconds, also under the sanitizers and under Wine.
constexpr std::chrono::seconds CASE_BOUND{30};

#ifdef _WIN32
constexpr std::size_t SAMPLE_STRIDE = 5;
#else
constexpr std::size_t SAMPLE_STRIDE = 1;
#endif

// Failures shown per archive; the rest are only counted.
constexpr int SHOWN_FAILURES = 12;

struct CorpusArchive {
    const char* method;
    const char* file;  // under the corpus folder; none of them holds a folder entry
};

const CorpusArchive ARCHIVES[] = {
    {"stored", "stored/commons-compress__bla-stored.zip"},
    {"shrink", "shrink/commons-compress__SHRUNK.ZIP"},
    {"reduce4", "reduce/defacto2-archive__expand__testdata__example-r.zip"},
    {"implode_4K_2trees", "implode/defacto2-archive__explode__testdata__example-i.zip"},
    {"implode_8K_3trees", "implode/hwzip-zig__implode.zip"},
    {"deflate", "deflate/commons-compress__bla.zip"},
    {"deflate_data_descriptor", "datadescriptor/zip2__data_descriptor.zip"},
};

// A file's identity as the corpus table states it.
using FileSignature = std::pair<std::uint64_t, std::uint32_t>;  // size, CRC-32

std::vector<std::string> splitTabs(const std::string& line) {
    std::vector<std::string> fields;
    std::istringstream in(line);
    std::string field;
    while (std::getline(in, field, '\t')) fields.push_back(field);
    return fields;
}

// The file entries of one archive from ENTRIES.tsv (columns: archive, entry, ..., csize,
// usize, crc32).
std::multiset<FileSignature> expectedFiles(const std::string& archive) {
    std::ifstream table(testsupport::corpusDir() / "ENTRIES.tsv");
    std::multiset<FileSignature> files;
    std::string line;
    while (std::getline(table, line)) {
        const std::vector<std::string> fields = splitTabs(line);
        if (fields.size() < 11 || fields[0] != archive) continue;
        if (!fields[1].empty() && fields[1].back() == '/') continue;
        files.insert({std::stoull(fields[9]),
                      static_cast<std::uint32_t>(std::stoul(fields[10], nullptr, 16))});
    }
    return files;
}

std::multiset<FileSignature> extractedFiles(const fs::path& destination) {
    std::multiset<FileSignature> files;
    for (const fs::path& relative : hostile::filesBeneath(destination)) {
        const std::string bytes = testsupport::readFile(destination / relative);
        files.insert({bytes.size(), testzip::crc32(bytes)});
    }
    return files;
}

// One damaged archive and what it must show.
struct Damage {
    std::string name;
    std::string bytes;
};

std::vector<Damage> damagesOf(const std::string& archive) {
    std::vector<Damage> damages;
    for (std::size_t position = 0; position < archive.size(); position += SAMPLE_STRIDE) {
        for (const unsigned char mask : {0xFF, 0x01}) {
            std::string bytes = archive;
            bytes[position] = static_cast<char>(bytes[position] ^ mask);
            std::ostringstream name;
            name << "byte " << position << " xor 0x" << std::hex << int{mask};
            damages.push_back({name.str(), bytes});
        }
    }
    for (std::size_t length = 0; length < archive.size(); length += SAMPLE_STRIDE)
        damages.push_back(
            {"first " + std::to_string(length) + " bytes", archive.substr(0, length)});
    return damages;
}

// Every rule for one damaged archive; empty when they all hold.
std::vector<std::string> judge(hostile::Sandbox& sandbox, const hostile::Outcome& outcome,
                               const std::multiset<FileSignature>& expected) {
    std::vector<std::string> problems = sandbox.problems();
    const std::multiset<FileSignature> files = extractedFiles(sandbox.destination());
    for (const FileSignature& file : files) {
        if (expected.count(file) == 0)
            problems.push_back("a file of " + std::to_string(file.first) +
                               " bytes that is no entry of the archive (partly written or wrong)");
    }
    if (outcome.extracted() && files != expected)
        problems.push_back("extracted " + std::to_string(files.size()) + " files instead of " +
                           std::to_string(expected.size()));
    return problems;
}

class Corruption : public testing::TestWithParam<CorpusArchive> {};

TEST_P(Corruption, EveryFlippedOrTruncatedByteEndsCleanly) {
    ZIPSFX_REQUIRE_CORPUS();
    const CorpusArchive& param = GetParam();
    const std::string archive = testsupport::readFile(testsupport::corpusDir() / param.file);
    const std::multiset<FileSignature> expected = expectedFiles(param.file);
    ASSERT_FALSE(expected.empty()) << "no entries listed for " << param.file;

    hostile::Sandbox sandbox;
    hostile::Watchdog watchdog;
    {
        hostile::WatchedCase watched(watchdog, std::string(param.file) + " intact", CASE_BOUND);
        const hostile::Outcome intact = sandbox.extract(archive);
        ASSERT_TRUE(intact.extracted()) << intact.describe();
        ASSERT_EQ(judge(sandbox, intact, expected), std::vector<std::string>());
    }

    std::map<std::string, int> endings;  // how the cases ended, for the log
    int failures = 0;
    for (const Damage& damage : damagesOf(archive)) {
        const std::string name = std::string(param.file) + ", " + damage.name;
        hostile::WatchedCase watched(watchdog, name, CASE_BOUND);
        const hostile::Outcome outcome = sandbox.extract(damage.bytes);
        ++endings[outcome.extracted() ? "extracted" : outcome.kind];
        const std::vector<std::string> problems = judge(sandbox, outcome, expected);
        if (problems.empty()) continue;
        if (++failures <= SHOWN_FAILURES)
            ADD_FAILURE() << name << " (" << outcome.describe() << "): " << problems.front();
    }
    EXPECT_EQ(failures, 0) << "damaged archives that broke a rule";

    std::ostringstream summary;
    for (const auto& [ending, count] : endings) summary << ending << " " << count << "; ";
    RecordProperty("endings", summary.str());
    std::printf("%s: %s\n", param.file, summary.str().c_str());
}

INSTANTIATE_TEST_SUITE_P(CorpusArchives, Corruption, testing::ValuesIn(ARCHIVES),
                         [](const testing::TestParamInfo<CorpusArchive>& info) {
                             return std::string(info.param.method);
                         });

}  // namespace
