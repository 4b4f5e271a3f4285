// Archives at the limits of the format and of the output paths, on the host build: 65,535
// entries, sizes that claim 4 GiB - 1, entries that all collide on one top-level name, a
// folder tree 200 levels deep, entries sharing one local header and a Deflate bomb. Each ends
// correctly or with its clean exception, within a time bound, without memory growing with a size
// the archive claims, and under the sandbox's rules. The time and the peak memory of each case are
// printed for the record; they are not judged here beyond the bounds that tell a hang or a trusted
// size.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "tests/hostile/extraction_sandbox.h"
#include "tests/hostile/test_fixtures.h"
#include "tests/hostile/watchdog.h"
#include "tests/support/test_bit_writer.h"
#include "tests/support/test_support.h"
#include "tests/support/test_zip_builder.h"

namespace {

namespace fs = std::filesystem;

constexpr std::chrono::seconds CASE_BOUND{300};
// Far above what any of these archives needs, far below what one trusted 4 GiB size takes.
// Under AddressSanitizer its quarantine and shadow memory dominate the figure, so the bound
// is left to the plain build there.
constexpr std::uint64_t MEMORY_BOUND_KIB = 512 * 1024;
#if defined(__SANITIZE_ADDRESS__)
constexpr bool MEMORY_IS_OURS = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool MEMORY_IS_OURS = false;
#else
constexpr bool MEMORY_IS_OURS = true;
#endif
#else
constexpr bool MEMORY_IS_OURS = true;
#endif
constexpr std::uint32_t CLAIMED_4GIB = 0xFFFFFFFF;
constexpr std::uint32_t CLAIMED_2GIB = 0x7FFFFFFF;

// The process's peak resident memory so far, from the kernel's account of it.
std::uint64_t peakMemoryKiB() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.compare(0, 6, "VmHWM:") == 0) return std::stoull(line.substr(6));
    return 0;
}

// Extracts with the sandbox under the watchdog and prints what it took.
hostile::Outcome measuredExtract(hostile::Sandbox& sandbox, const std::string& name,
                                 const std::string& archive) {
    static hostile::Watchdog watchdog;
    hostile::WatchedCase watched(watchdog, name, CASE_BOUND);
    const auto start = std::chrono::steady_clock::now();
    const hostile::Outcome outcome = sandbox.extract(archive);
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    const std::uint64_t peak = peakMemoryKiB();
    std::printf("%s: %.2f s, peak resident %llu KiB, archive %zu bytes, %s\n", name.c_str(),
                took.count(), static_cast<unsigned long long>(peak), archive.size(),
                outcome.describe().c_str());
    if (MEMORY_IS_OURS) {
        EXPECT_LT(peak, MEMORY_BOUND_KIB) << name;
    }
    EXPECT_EQ(sandbox.problems(), std::vector<std::string>()) << name;
    return outcome;
}

std::string numbered(unsigned number) {
    char text[16];
    std::snprintf(text, sizeof text, "%05u", number);
    return text;
}

TEST(Load, SixtyFiveThousandFiveHundredThirtyFiveEntriesAllExtract) {
    constexpr unsigned COUNT = 65535;  // the most an end record can count
    std::vector<testzip::Entry> entries;
    entries.reserve(COUNT);
    for (unsigned i = 0; i < COUNT; ++i) entries.emplace_back(numbered(i), "entry " + numbered(i));

    hostile::Sandbox sandbox;
    const hostile::Outcome outcome =
        measuredExtract(sandbox, "65,535 entries", testzip::build(entries));
    ASSERT_TRUE(outcome.extracted()) << outcome.describe();
    const std::map<std::string, std::string> tree = hostile::treeOf(sandbox.destination());
    ASSERT_EQ(tree.size(), COUNT);
    for (const testzip::Entry& entry : entries) ASSERT_EQ(tree.at(entry.name), entry.data);
}

// The compressed data of an archive's first entry, read from its local header.
std::string firstEntryData(const std::string& archive) {
    auto u16 = [&](std::size_t at) {
        return static_cast<unsigned>(static_cast<unsigned char>(archive[at])) |
               static_cast<unsigned>(static_cast<unsigned char>(archive[at + 1])) << 8;
    };
    const std::size_t size = u16(18) | static_cast<std::size_t>(u16(20)) << 16;
    return archive.substr(30 + u16(26) + u16(28), size);
}

const char* const REDUCE_ARCHIVE = "reduce/defacto2-archive__expand__testdata__example-r.zip";
const char* const IMPLODE_ARCHIVE = "implode/defacto2-archive__explode__testdata__example-i.zip";
const char* const SHRINK_ARCHIVE = "shrink/commons-compress__SHRUNK.ZIP";

std::optional<std::string> corpusEntryData(const char* file) {
    const fs::path corpus = testsupport::corpusDir();
    if (corpus.empty()) return std::nullopt;
    return firstEntryData(testsupport::readFile(corpus / file));
}

// The archive of one entry whose local and central headers both claim `claimed` as their
// compressed or their uncompressed size.
enum class Claim { CompressedSize, UncompressedSize };

std::string claimingArchive(testzip::Entry entry, Claim claim, std::uint32_t claimed) {
    if (claim == Claim::UncompressedSize) {
        entry.uncompressedSize = claimed;
        return testzip::build({entry});
    }
    std::string archive = testzip::build({entry});
    const std::size_t local = 18;  // signature, versions, flags, method, time, date, CRC
    const std::size_t central = archive.find(std::string("PK\x01\x02", 4)) + 20;
    for (const std::size_t at : {local, central}) {
        for (std::size_t i = 0; i < 4; ++i) archive[at + i] = static_cast<char>(claimed >> (8 * i));
    }
    return archive;
}

testzip::Entry packedEntry(const char* name, std::uint16_t method, std::string packed,
                           std::uint32_t crc) {
    testzip::Entry entry(name, "", method);
    entry.packed = std::move(packed);
    entry.crc = crc;
    return entry;
}

TEST(Load, SizesClaimingGibibytesEndCleanlyWithoutWritingThem) {
    struct Case {
        const char* description;
        testzip::Entry entry;
        Claim claim;
        std::uint32_t claimed;
        // The claim is only a bound the data stays under, and the data checks out.
        bool extracts;
        std::size_t packedDataSize = 0;  // what a packed entry that extracts holds
    };
    // 4 GiB - 1 is the largest the fields hold; 2 GiB - 1 the largest that stays positive where
    // a method takes the size as signed (Reduce and Implode do, so 2 GiB or more decodes
    // nothing for them).
    const std::string text = hostile::pattern(3000, 7);
    std::vector<Case> cases;
    for (const std::uint32_t claimed : {CLAIMED_4GIB, CLAIMED_2GIB}) {
        cases.push_back(
            {"stored, uncompressed size (a bound only: stored data ends with its "
             "compressed size)",
             testzip::Entry("stored.bin", text), Claim::UncompressedSize, claimed, true});
        cases.push_back(
            {"deflate, uncompressed size (a bound only: Deflate ends at its last "
             "block)",
             testzip::Entry("deflated.bin", text, 8), Claim::UncompressedSize, claimed, true});
        cases.push_back({"stored, compressed size (the copy passes the uncompressed size)",
                         testzip::Entry("stored.bin", text), Claim::CompressedSize, claimed,
                         false});
        // Any CRC-32 but that of no bytes at all.
        cases.push_back({"reduce 4 on arbitrary bytes, uncompressed size",
                         packedEntry("reduced.bin", 5, hostile::pattern(300, 9), 0x12345678),
                         Claim::UncompressedSize, claimed, false});
    }
    // Real compressed data, with the CRC-32 of what each entry really holds (2,048 and 76
    // bytes), from the corpus when it is there.
    if (std::optional<std::string> data = corpusEntryData(REDUCE_ARCHIVE)) {
        // Under 2 GiB the stream decodes until its compressed bytes end, which is where its
        // 2,048 bytes end: the claim is a bound it stays under.
        for (const std::uint32_t claimed : {CLAIMED_4GIB, CLAIMED_2GIB})
            cases.push_back({"reduce 4 from the corpus, uncompressed size",
                             packedEntry("R.BIN", 5, *data, 0x8314ddd9), Claim::UncompressedSize,
                             claimed, claimed == CLAIMED_2GIB, 2048});
    }
    if (std::optional<std::string> data = corpusEntryData(IMPLODE_ARCHIVE)) {
        // 2 GiB - 1: see ImplodeEntryWithAnExhaustedInputStopsSoon below.
        cases.push_back({"implode 4K/2 trees from the corpus, uncompressed size",
                         packedEntry("I.BIN", 6, *data, 0x8314ddd9), Claim::UncompressedSize,
                         CLAIMED_4GIB, false});
    }
    if (std::optional<std::string> data = corpusEntryData(SHRINK_ARCHIVE)) {
        for (const std::uint32_t claimed : {CLAIMED_4GIB, CLAIMED_2GIB})
            cases.push_back({"shrink from the corpus, compressed size",
                             packedEntry("TEST1.XML", 1, *data, 0x393a497a), Claim::CompressedSize,
                             claimed, false});
    }

    hostile::Sandbox sandbox;
    for (const Case& c : cases) {
        const std::string name =
            std::string(c.description) + ", claiming " + std::to_string(c.claimed);
        const hostile::Outcome outcome =
            measuredExtract(sandbox, name, claimingArchive(c.entry, c.claim, c.claimed));
        const std::map<std::string, std::string> tree = hostile::treeOf(sandbox.destination());
        if (c.extracts) {
            EXPECT_TRUE(outcome.extracted()) << name << ": " << outcome.describe();
            ASSERT_EQ(tree.size(), 1u) << name;
            EXPECT_EQ(tree.begin()->first, c.entry.name) << name;
            // Packed data was checked against its CRC-32 by the reader.
            if (c.entry.packed) {
                EXPECT_EQ(tree.begin()->second.size(), c.packedDataSize) << name;
            } else {
                EXPECT_EQ(tree.begin()->second, c.entry.data) << name;
            }
        } else {
            EXPECT_FALSE(outcome.extracted()) << name;
            EXPECT_TRUE(tree.empty()) << name;
        }
    }
}

bool recordPosition(std::uint32_t position, void* highest) {
    std::uint32_t& value = *static_cast<std::uint32_t*>(highest);
    if (position > value) value = position;
    return true;
}

// Implode data does not mark its end: a damaged entry claiming 2 GiB - 1 must still stop soon
// after its input runs out rather than turn the zero bits past it into 2 GiB of output before
// the CRC-32 check refuses them. A valid Implode stream yields a few hundred bytes per input
// byte at most, so output beyond that many times the input is damage.
TEST(Load, ImplodeEntryWithAnExhaustedInputStopsSoon) {
    ZIPSFX_REQUIRE_CORPUS();
    const std::string data = *corpusEntryData(IMPLODE_ARCHIVE);
    const std::string archive = claimingArchive(packedEntry("I.BIN", 6, data, 0x8314ddd9),
                                                Claim::UncompressedSize, CLAIMED_2GIB);
    hostile::Sandbox sandbox;
    std::uint32_t highest = 0;
    const hostile::Outcome outcome = sandbox.extract(archive, [&](engine5::Engine& engine) {
        engine.progress.connect(recordPosition, &highest);
    });
    EXPECT_FALSE(outcome.extracted());
    EXPECT_EQ(sandbox.problems(), std::vector<std::string>());
    // Far more than 89 bytes of Implode can hold, far less than the claim.
    EXPECT_LT(highest, 16u << 20) << "bytes decoded from an 89-byte entry";
}

// A Deflate stream of 1 + 258 x `matches` zero bytes in one block of fixed codes: a literal
// 0, then matches of 258 bytes at distance 1 of 13 bits each, so that it inflates to some
// 160 times its size (the shape of a compression bomb).
std::string zeroBomb(unsigned matches) {
    testsupport::BitWriter bits;
    bits.bits(1, 1).bits(1, 2);  // last block, fixed codes
    bits.code(0x30, 8);          // literal 0
    for (unsigned i = 0; i < matches; ++i) {
        bits.code(0xC5, 8);  // length symbol 285: 258 bytes
        bits.code(0, 5);     // distance symbol 0: distance 1
    }
    bits.code(0, 7);  // end of block
    return bits.bytes();
}

std::uint64_t zeroBombSize(unsigned matches) {
    return 1 + 258 * std::uint64_t{matches};
}

TEST(Load, EntriesSharingOneLocalHeaderAreRefusedBeforeAnythingIsWritten) {
    struct Case {
        const char* description;
        std::vector<testzip::Entry> entries;
    };
    std::vector<Case> cases;
    // The copies' own local headers are written but never referenced: every central entry
    // names the first one.
    const auto onFirstHeader = [](const testzip::Entry& first, unsigned count) {
        std::vector<testzip::Entry> entries(count, testzip::Entry(first.name, ""));
        entries[0] = first;
        for (unsigned i = 1; i < count; ++i) entries[i].localHeaderOffset = 0;
        return entries;
    };
    {
        // Each copy would inflate to 64 KiB (the same shape writes 2 GiB with bigger data).
        constexpr unsigned MATCHES = 254;
        testzip::Entry bomb = packedEntry("bomb.bin", 8, zeroBomb(MATCHES),
                                          testzip::crc32(std::string(zeroBombSize(MATCHES), '\0')));
        bomb.uncompressedSize = static_cast<std::uint32_t>(zeroBombSize(MATCHES));
        cases.push_back({"1,000 entries on one Deflate header", onFirstHeader(bomb, 1000)});
    }
    {
        // Every entry would read the 64 KiB extra field again.
        testzip::Entry folder("same/", "");
        folder.localExtra = std::string(65535, 'x');
        cases.push_back({"65,535 folders on one header with a 64 KiB extra field",
                         onFirstHeader(folder, 65535)});
    }
    hostile::Sandbox sandbox;
    for (const Case& c : cases) {
        const hostile::Outcome outcome =
            measuredExtract(sandbox, c.description, testzip::build(c.entries));
        EXPECT_EQ(outcome.message, "overlapping entries in zip reader") << c.description;
        EXPECT_TRUE(fs::is_empty(sandbox.destination())) << c.description;
    }
}

// 4 MiB of zeros declaring 1,000 bytes: refused within one write-behind buffer of the declared
// size, whether or not its CRC-32 matches the whole stream, and nothing of it is left.
TEST(Load, DeflateBombStopsAtItsDeclaredSize) {
    constexpr unsigned MATCHES = 16300;
    const std::uint32_t crc = testzip::crc32(std::string(zeroBombSize(MATCHES), '\0'));
    for (const std::uint32_t stated : {crc, crc ^ 1}) {
        testzip::Entry bomb = packedEntry("bomb.bin", 8, zeroBomb(MATCHES), stated);
        bomb.uncompressedSize = 1000;
        hostile::Sandbox sandbox;
        std::uint32_t highest = 0;
        const hostile::Outcome outcome = sandbox.extract(
            testzip::build({bomb}),
            [&](engine5::Engine& engine) { engine.progress.connect(recordPosition, &highest); });
        SCOPED_TRACE(stated == crc ? "matching CRC-32" : "wrong CRC-32");
        EXPECT_EQ(outcome.message,
                  "decoding produced more data than the entry declares in zip reader");
        EXPECT_EQ(sandbox.problems(), std::vector<std::string>());
        EXPECT_TRUE(fs::is_empty(sandbox.destination()));
        EXPECT_LT(highest, 1u << 20);
    }
}

constexpr unsigned COLLIDING = 1001;

TEST(Load, FilesCollidingOnOneNameStopAfterTheLastFreeNumber) {
    // The name itself and its variants _1 to _999 are taken; the next one finds none free.
    struct Case {
        const char* description;
        const char* name;    // as stored
        const char* folder;  // on disk, before the numbered names
        const char* stem;
    };
    const Case cases[] = {
        {"top-level files", "same.txt", "", "same"},
        {"files in one folder", "same/x.txt", "same/", "x"},
    };
    hostile::Sandbox sandbox;
    for (const Case& c : cases) {
        std::vector<testzip::Entry> entries;
        for (unsigned i = 0; i < COLLIDING; ++i)
            entries.emplace_back(c.name, "entry " + std::to_string(i));
        const hostile::Outcome outcome = measuredExtract(
            sandbox, std::string("1,001 colliding ") + c.description, testzip::build(entries));

        std::string lastCandidate = std::string(c.folder) + c.stem + "_999.txt";
        for (char& ch : lastCandidate)
            if (ch == '/') ch = '\\';
        EXPECT_EQ(outcome.kind, "I/O") << c.description;
        EXPECT_EQ(outcome.message, "io::Path::makeUnique() cannot resolve name conflict for " +
                                       testsupport::systemPath(sandbox.destination()) + "\\" +
                                       lastCandidate)
            << c.description;

        std::map<std::string, std::string> expected;
        for (unsigned i = 0; i + 1 < COLLIDING; ++i) {
            const std::string suffix = i == 0 ? "" : "_" + std::to_string(i);
            expected[c.folder + (c.stem + suffix) + ".txt"] = "entry " + std::to_string(i);
        }
        EXPECT_EQ(hostile::treeOf(sandbox.destination()), expected) << c.description;
    }
}

TEST(Load, FolderEntriesCollidingOnOneNameShareTheFolderThisExtractionMade) {
    std::vector<testzip::Entry> entries(COLLIDING, testzip::Entry("same/", ""));
    entries.emplace_back("same/inside.txt", "inside");
    hostile::Sandbox sandbox;
    const hostile::Outcome outcome =
        measuredExtract(sandbox, "1,001 colliding folders", testzip::build(entries));
    EXPECT_TRUE(outcome.extracted()) << outcome.describe();
    std::vector<std::string> folders;
    for (const fs::directory_entry& entry : fs::directory_iterator(sandbox.destination()))
        folders.push_back(entry.path().filename().string());
    EXPECT_EQ(folders, std::vector<std::string>{"same"});
    EXPECT_EQ(hostile::treeOf(sandbox.destination()),
              (std::map<std::string, std::string>{{"same/inside.txt", "inside"}}));
}

// Paths far beyond the classic 259 units: every level lands with its names. A tree deeper
// than the limit of output paths fails before anything is made
// (FormatReader.ANameTooLongForEveryCallFailsBeforeCreatingAnything).
TEST(Load, TreeTwoHundredLevelsDeepExtractsWhole) {
    // Entries d/, d/f, d/d/, d/d/f, ... down to 200 levels.
    constexpr unsigned LEVELS = 200;
    std::vector<testzip::Entry> entries;
    std::map<std::string, std::string> expected;
    std::string folder;
    for (unsigned level = 1; level <= LEVELS; ++level) {
        folder += "d/";
        entries.emplace_back(folder, "");
        entries.emplace_back(folder + "f", "level " + std::to_string(level));
        expected[folder + "f"] = "level " + std::to_string(level);
    }

    hostile::Sandbox sandbox;
    const hostile::Outcome outcome =
        measuredExtract(sandbox, "200 levels deep", testzip::build(entries));

    EXPECT_TRUE(outcome.extracted()) << outcome.describe();
    EXPECT_GT(testsupport::systemPath(sandbox.destination()).size() + 2 * LEVELS, 400u);
    EXPECT_EQ(hostile::treeOf(sandbox.destination()), expected);
}

}  // namespace
