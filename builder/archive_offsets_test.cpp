// Archive offsets turned into file positions: where the rewritten offsets point in the whole
// file for a plain ZIP, one whose offsets ignore its prefix and one that already counts from
// its file's start, classic or ZIP64; the fallback when the stub's first reading would meet
// the first entry's header; and the archives that are refused.
#include "builder/archive_offsets.h"

#include <gtest/gtest.h>

#include "builder/block_input.h"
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

void expectFilePositions(const std::string& file,
                         const std::vector<testzip::Entry>& entries = ENTRIES) {
    const Offsets offsets = offsetsOf(file);
    EXPECT_EQ(file.substr(offsets.directory, 4), std::string("PK\x01\x02", 4));
    ASSERT_EQ(offsets.locals.size(), entries.size());
    for (size_t i = 0; i < entries.size(); ++i) {
        EXPECT_EQ(file.substr(offsets.locals[i], 4), std::string("PK\x03\x04", 4)) << i;
        EXPECT_EQ(file.substr(offsets.locals[i] + 30, entries[i].name.size()), entries[i].name)
            << i;
    }
}

std::uint64_t readU64(const std::string& bytes, std::uint64_t at) {
    return readU32(bytes, at, "test") | std::uint64_t{readU32(bytes, at + 4, "test")} << 32;
}

// A ZIP64 archive's offsets as other tools take them, each a file position: the locator's,
// the ZIP64 end record's and the classic end record's (unless it holds the mark) must name
// the records they point at, and each entry's (from its ZIP64 field where the central header
// has the mark) its local header.
void expectZip64FilePositions(const std::string& file, const std::vector<testzip::Entry>& entries) {
    const size_t end = file.rfind(std::string("PK\x05\x06", 4));
    const std::uint64_t record = readU64(file, end - 20 + 8);
    ASSERT_EQ(file.substr(record, 4), std::string("PK\x06\x06", 4));
    const std::uint64_t directory = readU64(file, record + 48);
    const std::uint64_t size = readU64(file, record + 40);
    EXPECT_EQ(directory + size, record);
    const std::uint32_t classic = readU32(file, end + 16, "test");
    if (classic != 0xFFFFFFFF) {
        EXPECT_EQ(classic, directory);
    }
    size_t i = 0;
    for (std::uint64_t at = directory; at < directory + size; ++i) {
        ASSERT_EQ(file.substr(at, 4), std::string("PK\x01\x02", 4));
        const std::uint16_t nameLength = readU16(file, at + 28, "test");
        const std::uint16_t extraLength = readU16(file, at + 30, "test");
        std::uint64_t local = readU32(file, at + 42, "test");
        if (local == 0xFFFFFFFF) {
            // The ZIP64 field: its offset follows the sizes whose fields hold the mark.
            std::uint64_t extra = at + 46 + nameLength;
            while (readU16(file, extra, "test") != 1) extra += 4 + readU16(file, extra + 2, "test");
            const int sizes = (readU32(file, at + 20, "test") == 0xFFFFFFFF) +
                              (readU32(file, at + 24, "test") == 0xFFFFFFFF);
            local = readU64(file, extra + 4 + 8 * sizes);
        }
        ASSERT_LT(i, entries.size());
        EXPECT_EQ(file.substr(local, 4), std::string("PK\x03\x04", 4)) << i;
        EXPECT_EQ(file.substr(local + 30, entries[i].name.size()), entries[i].name) << i;
        at += 46 + nameLength + extraLength + readU16(file, at + 32, "test");
    }
    EXPECT_EQ(i, entries.size());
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

// The stub takes the offsets from the archive's start where the first entry's local header,
// with its name, is found there: only then must they count from the archive's start.
TEST(ArchiveOffsets, AStubThatWouldMisreadThemKeepsTheOffsetsAsTheyWere) {
    std::vector<testzip::Entry> sameName = ENTRIES;
    sameName[1].name = ENTRIES[0].name;
    const std::uint32_t second = offsetsOf(testzip::build(ENTRIES)).locals[1];
    const struct {
        const char* description;
        std::vector<testzip::Entry> entries;
        std::uint32_t stubSize;
        bool filePositions;
    } cases[] = {
        // The stub's first reading of the first entry's file position (stub + stub + 0)
        // lands on the second local header, which names another entry.
        {"another entry's header at the first reading", ENTRIES, second, true},
        {"the first entry's name again at the first reading", sameName, second, false},
        {"nothing at the first reading", ENTRIES, second + 1, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.description);
        const std::string archive = testzip::build(c.entries);
        std::string file(c.stubSize, 'S');
        EXPECT_EQ(appendArchive(file, archive), c.filePositions);
        if (c.filePositions) {
            expectFilePositions(file, c.entries);
        } else {
            EXPECT_EQ(file.substr(c.stubSize), archive);
        }
    }
}

// A ZIP64 archive gets file positions as a classic one does: in its ZIP64 end record, its
// locator, its classic end record and the entries' fields, 32-bit or ZIP64.
TEST(ArchiveOffsets, Zip64ArchivesGetFilePositionsToo) {
    std::vector<testzip::Entry> zip64Entries = ENTRIES;
    for (testzip::Entry& entry : zip64Entries) entry.zip64 = true, entry.versionNeeded = 45;
    testzip::Options zip64;
    zip64.zip64 = true;
    testzip::Options withPrefix = zip64;
    withPrefix.prefix = "prefix bytes the offsets do not count";
    testzip::Options countingPrefix = withPrefix;
    countingPrefix.offsetsFromFileStart = true;
    const struct {
        const char* description;
        std::vector<testzip::Entry> entries;
        testzip::Options options;
    } cases[] = {
        {"ZIP64 end record and fields", zip64Entries, zip64},
        {"ZIP64 end record, classic entries", ENTRIES, zip64},
        {"offsets ignore a prefix", zip64Entries, withPrefix},
        {"offsets count the prefix", zip64Entries, countingPrefix},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.description);
        const std::string archive = testzip::build(c.entries, c.options);
        const std::string stub(1536, 'S');
        std::string file = stub;
        EXPECT_TRUE(appendArchive(file, archive));
        ASSERT_EQ(file.size(), stub.size() + archive.size());
        expectZip64FilePositions(file, c.entries);
        // Entries and data stay as they were.
        const size_t directory = archive.find(std::string("PK\x01\x02", 4));
        EXPECT_EQ(file.substr(stub.size(), directory), archive.substr(0, directory));
        expectZip64FilePositions(std::string(512, 'S') + withFilePositions(archive, 512),
                                 c.entries);
    }
}

// Marks without the ZIP64 records that resolve them: appended as they are, for the test pass
// over the result to judge.
TEST(ArchiveOffsets, Zip64MarksWithoutTheirRecordsKeepTheirOffsets) {
    std::string markedDirectory = testzip::build(ENTRIES);
    putU32(markedDirectory, markedDirectory.rfind(std::string("PK\x05\x06", 4)) + 16, 0xFFFFFFFF);
    std::vector<testzip::Entry> farEntry = ENTRIES;
    farEntry[0].localHeaderOffset = 0xFFFFFFFF;
    const struct {
        const char* description;
        std::string archive;
    } cases[] = {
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

// An archive file whose n-th read fails as mksfx's input file fails: with a BuildError.
class FailingInput final : public BlockInput {
public:
    FailingInput(const std::string& bytes, int failingRead)
        : BlockInput(bytes.size(), 16), bytes_(bytes), failingRead_(failingRead) {}

protected:
    std::uint32_t fetch(std::uint64_t position, void* buffer, std::uint32_t count) override {
        if (++reads_ == failingRead_) throw BuildError("in.zip: cannot read: the disk went away");
        const std::string piece = bytes_.substr(position, count);
        piece.copy(static_cast<char*>(buffer), piece.size());
        return static_cast<std::uint32_t>(piece.size());
    }

private:
    const std::string& bytes_;
    int failingRead_;
    int reads_ = 0;
};

// The record reads turn a damaged record into the builder's own message; a read of the
// input that fails is no damaged record and reaches the caller as it was, whichever read it is
// (the end record, the central headers, the copy).
TEST(ArchiveOffsets, AFailedReadOfTheInputIsNotTakenForADamagedRecord) {
    const std::string archive = testzip::build(ENTRIES);
    int failingRead = 1;
    for (;; ++failingRead) {
        SCOPED_TRACE(failingRead);
        std::string moved;
        StringSink sink(moved, 512);
        FailingInput input(archive, failingRead);
        const testsupport::Failure failure =
            testsupport::failureOf([&] { copyWithFilePositions(input, sink); });
        if (failure.type == testsupport::NOTHING_THROWN) break;
        EXPECT_EQ(failure,
                  testsupport::failure<BuildError>("in.zip: cannot read: the disk went away"));
    }
    // The end record, the central headers and the copy: several reads, each failed once.
    EXPECT_GT(failingRead, 3);
}

}  // namespace
}  // namespace builder
