// Extra-field blocks and the ZIP64 records, from bytes laid out by hand after the format's
// public description: which values a ZIP64 block yields for which marked fields, and that a
// block or field cut short yields nothing rather than bytes from beyond it.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "stream/memory_input.h"
#include "stream/safe_input.h"
#include "tests/support/test_hex.h"
#include "zip/extra_field.h"
#include "zip/zip64_end_record.h"

namespace {

using format::zip::Zip64Values;
using format::zip::Zip64Wanted;
using testsupport::fromHex;

// A ZIP64 block with three values: 0x11.., 0x22.., 0x33.. and a 4-byte disk number 7.
const std::string ZIP64_BLOCK = fromHex(
    "0100 1C00"         // id 1, 28 bytes
    "1111111111111111"  // first value
    "2222222222222222"  // second value
    "3333333333333333"  // third value
    "07000000");        // disk number

TEST(ExtraField, Zip64ValuesComeInTheOrderOfTheMarkedFields) {
    const std::uint64_t first = 0x1111111111111111, second = 0x2222222222222222,
                        third = 0x3333333333333333;
    const struct {
        const char* description;
        Zip64Wanted wanted;
        Zip64Values expected;
    } cases[] = {
        {"all four", {true, true, true, true}, {first, second, third, 7}},
        {"the offset alone", {false, false, true, false}, {0, 0, first, 0}},
        {"compressed size and offset", {false, true, true, false}, {0, first, second, 0}},
        {"uncompressed size and disk", {true, false, false, true}, {first, 0, 0, 0x22222222}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.description);
        Zip64Values values;
        EXPECT_TRUE(format::zip::readZip64(ZIP64_BLOCK, c.wanted, values));
        EXPECT_EQ(values.uncompressedSize, c.expected.uncompressedSize);
        EXPECT_EQ(values.compressedSize, c.expected.compressedSize);
        EXPECT_EQ(values.localHeaderOffset, c.expected.localHeaderOffset);
        EXPECT_EQ(values.diskNumberStart, c.expected.diskNumberStart);
    }
}

TEST(ExtraField, ShortOrDamagedFieldsYieldNothing) {
    const Zip64Wanted all{true, true, true, true};
    const struct {
        const char* description;
        std::string field;
    } cases[] = {
        {"no field", ""},
        {"a block header cut short", fromHex("0100 1C")},
        {"a block longer than the field", ZIP64_BLOCK.substr(0, ZIP64_BLOCK.size() - 1)},
        {"a block too short for the marked fields", fromHex("0100 0800 1111111111111111")},
        {"a damaged block before the ZIP64 one", fromHex("5455 FF00 01") + ZIP64_BLOCK},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.description);
        Zip64Values values;
        values.compressedSize = 42;
        EXPECT_FALSE(format::zip::readZip64(c.field, all, values));
        EXPECT_EQ(values.compressedSize, 42u) << "left as it was";
        EXPECT_FALSE(format::zip::readExactTimes(c.field).modification);
    }
    // Blocks of other ids before it are passed over.
    Zip64Values values;
    EXPECT_TRUE(format::zip::readZip64(fromHex("7578 0300 010203") + ZIP64_BLOCK,
                                       {false, false, true, false}, values));
    EXPECT_EQ(values.localHeaderOffset, 0x1111111111111111u);
}

template <typename Record>
void readFrom(const std::string& bytes, Record& record) {
    stream::MemoryInput memory(bytes);
    stream::SafeInput safe(memory);
    record.read(safe, true);
}

TEST(Zip64Records, ReadTheirFieldsInFileOrder) {
    format::zip::Zip64EndRecord record;
    readFrom(fromHex("504B0606"            // signature
                     "2C00000000000000"    // 44 bytes follow
                     "2D00 2D00"           // made by, needed: 4.5
                     "01000000 02000000"   // this disk, directory disk
                     "0100010000000000"    // entries on this disk: 65,537
                     "0200010000000000"    // entries: 65,538
                     "0000000001000000"    // directory size: 4 GiB
                     "0500000001000000"),  // directory offset: 4 GiB + 5
             record);
    EXPECT_TRUE(record.isValid());
    EXPECT_EQ(record.recordSize.read(), 44u);
    EXPECT_EQ(record.versionNeeded.read(), 45u);
    EXPECT_EQ(record.diskNumber.read(), 1u);
    EXPECT_EQ(record.centralDirectoryDisk.read(), 2u);
    EXPECT_EQ(record.entriesOnDisk.read(), 65537u);
    EXPECT_EQ(record.totalEntries.read(), 65538u);
    EXPECT_EQ(record.centralDirectorySize.read(), std::uint64_t{1} << 32);
    EXPECT_EQ(record.centralDirectoryOffset.read(), (std::uint64_t{1} << 32) + 5);

    format::zip::Zip64EndLocator locator;
    readFrom(fromHex("504B0607 03000000 0600000001000000 04000000"), locator);
    EXPECT_TRUE(locator.isValid());
    EXPECT_EQ(locator.endRecordDisk.read(), 3u);
    EXPECT_EQ(locator.endRecordOffset.read(), (std::uint64_t{1} << 32) + 6);
    EXPECT_EQ(locator.totalDisks.read(), 4u);

    // The classic end record where a locator was expected: read, but not valid.
    readFrom(fromHex("504B0506 00000000 0000000000000000 00000000"), locator);
    EXPECT_FALSE(locator.isValid());
}

}  // namespace
