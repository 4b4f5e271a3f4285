// Archive offsets turned into file positions: where the rewritten offsets point in the whole
// file for a plain ZIP, one whose offsets ignore its prefix and one that already counts from
// its file's start; the fallback when the stub's first reading would meet a header; and the
// archives that are refused.
#include "builder/archive_offsets.h"

#include <gtest/gtest.h>

#include "builder/bytes.h"
#include "tests/support/test_failures.h"
#include "tests/support/test_zip_builder.h"

namespace builder {
namespace {

const std::vector<testzip::Entry> ENTRIES = {testzip::Entry("a.txt", "alpha"),
                                             testzip::Entry("dir/b.txt", "bravo bravo", 8)};

// The end record's directory offset and each central header's local header offset.
struct Offsets {
    std::uint32_t directory;
    std::vector<std::uint32_t> locals;
};

Offsets offsetsOf(const std::string& file) {
    const size_t end = file.rfind(std::string("PK\x05\x06", 4));
    const std::uint32_t size = readU32(file, end + 12, "test");
    Offsets offsets{readU32(file, end + 16, "test"), {}};
    for (size_t at = end - size; at < end; at += 46 + readU16(file, at + 28, "test"))
        offsets.locals.push_back(readU32(file, at + 42, "test"));
    return offsets;
}

void expectFilePositions(const std::string& file) {
    const Offsets offsets = offsetsOf(file);
    EXPECT_EQ(file.substr(offsets.directory, 4), std::string("PK\x01\x02", 4));
    ASSERT_EQ(offsets.locals.size(), ENTRIES.size());
    for (size_t i = 0; i < ENTRIES.size(); ++i) {
        EXPECT_EQ(file.substr(offsets.locals[i], 4), std::string("PK\x03\x04", 4)) << i;
        EXPECT_EQ(file.substr(offsets.locals[i] + 30, ENTRIES[i].name.size()), ENTRIES[i].name)
            << i;
    }
}

TEST(ArchiveOffsets, OffsetsBecomePositionsInTheWholeFile) {
    const std::string stub(1536, 'S');
    testzip::Options withPrefix;
    withPrefix.prefix = "prefix bytes the offsets do not count";
    testzip::Options countingPrefix = withPrefix;
    countingPrefix.offsetsFromFileStart = true;
    const struct {
        const char* description;
        std::string archive;
    } cases[] = {
        {"plain", testzip::build(ENTRIES)},
        {"offsets ignore a prefix", testzip::build(ENTRIES, withPrefix)},
        {"offsets count the prefix", testzip::build(ENTRIES, countingPrefix)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.description);
        std::string file = stub;
        EXPECT_TRUE(appendArchive(file, c.archive));
        ASSERT_EQ(file.size(), stub.size() + c.archive.size());
        expectFilePositions(file);
        // Nothing but the offsets changed: putting the originals back gives the archive.
        std::string restored = file.substr(stub.size());
        const Offsets original = offsetsOf(c.archive);
        putU32(restored, restored.rfind(std::string("PK\x05\x06", 4)) + 16, original.directory);
        size_t header = restored.find(std::string("PK\x01\x02", 4));
        for (std::uint32_t local : original.locals) {
            putU32(restored, header + 42, local);
            header = restored.find(std::string("PK\x01\x02", 4), header + 1);
        }
        EXPECT_EQ(restored, c.archive);
    }
}

TEST(ArchiveOffsets, AStubThatWouldMisreadThemKeepsTheOffsetsAsTheyWere) {
    const std::string archive = testzip::build(ENTRIES);
    const std::uint32_t second = offsetsOf(archive).locals[1];
    // With a stub exactly as long as the second entry's offset, the stub's first reading of
    // the first entry's file position (stub + stub + 0) lands on the second local header.
    std::string file(second, 'S');
    EXPECT_FALSE(appendArchive(file, archive));
    EXPECT_EQ(file.substr(second), archive);

    std::string longer(second + 1, 'S');
    EXPECT_TRUE(appendArchive(longer, archive));
    expectFilePositions(longer);
}

// The stub reads a ZIP64 archive's offsets from the archive's start: it is appended as it is,
// whether its records say ZIP64 with a locator or only with a marked field.
TEST(ArchiveOffsets, Zip64ArchivesKeepTheirOffsets) {
    std::vector<testzip::Entry> entries = ENTRIES;
    for (testzip::Entry& entry : entries) entry.zip64 = true;
    testzip::Options zip64;
    zip64.zip64 = true;
    std::string markedDirectory = testzip::build(ENTRIES);
    putU32(markedDirectory, markedDirectory.rfind(std::string("PK\x05\x06", 4)) + 16, 0xFFFFFFFF);
    std::vector<testzip::Entry> farEntry = ENTRIES;
    farEntry[0].localHeaderOffset = 0xFFFFFFFF;
    const struct {
        const char* description;
        std::string archive;
    } cases[] = {
        {"ZIP64 end record and fields", testzip::build(entries, zip64)},
        {"ZIP64 end record, classic entries", testzip::build(ENTRIES, zip64)},
        {"marked directory offset", markedDirectory},
        {"marked local header offset", testzip::build(farEntry)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.description);
        const std::string stub(1536, 'S');
        std::string file = stub;
        EXPECT_FALSE(appendArchive(file, c.archive));
        EXPECT_EQ(file, stub + c.archive);
        EXPECT_EQ(withFilePositions(c.archive, 512), c.archive);
    }
}

TEST(ArchiveOffsets, Refusals) {
    testzip::Options twoDisks;
    twoDisks.diskNumber = 1;
    const struct {
        const char* description;
        std::string archive;
        const char* type;
        const char* message;
    } cases[] = {
        {"no end record", "just some bytes, no end record", "builder::NotZipError",
         "no ZIP end record"},
        {"several disks", testzip::build(ENTRIES, twoDisks), "builder::FormatError",
         "the archive spans several disks, which the stub cannot read"},
    };
    for (const auto& c : cases) {
        const testsupport::Failure failure =
            testsupport::failureOf([&] { withFilePositions(c.archive, 512); });
        EXPECT_EQ(failure.type, c.type) << c.description << ": " << failure;
        EXPECT_EQ(failure.message.rfind(c.message, 0), 0u)
            << c.description << ": " << failure.message;
    }
}

}  // namespace
}  // namespace builder
