// The three ZIP header records: reading what Info-ZIP zip wrote, writing it back byte for
// byte, the signature check, the whole 16-bit method and the refusal of over-long variable parts.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "errors/format_exception.h"
#include "stream/memory_input.h"
#include "stream/memory_output.h"
#include "tests/support/test_failures.h"
#include "tests/support/test_info_zip_fixture.h"
#include "zip/central_header.h"
#include "zip/end_header.h"
#include "zip/local_header.h"

namespace {

namespace infozip = testsupport::infozip;
using format::zip::CentralHeader;
using format::zip::EndHeader;
using format::zip::LocalHeader;

// One row per record type, so that the same test body runs over all three. make() hands out a
// fresh record as the base type, and the tests then work through the virtual functions of
// format::Record. The fixture is held by pointer: a test that changes bytes must copy it first.
struct RecordKind {
    const char* name;
    std::function<std::unique_ptr<format::Record>()> make;
    std::uint32_t fixedSize;
    const std::string* fixture;
    const char* badSignatureMessage;
};

// The table is built at the first call and lives until the program ends, so the reference handed
// out stays good across tests.
const std::vector<RecordKind>& recordKinds() {
    static const std::vector<RecordKind> kinds = {
        {"local", [] { return std::make_unique<LocalHeader>(); }, 30, &infozip::LOCAL_A,
         "bad header artfact in format::zip::LocalHeader::read()"},
        {"central", [] { return std::make_unique<CentralHeader>(); }, 46, &infozip::CENTRAL_A,
         "bad header artfact in format::zip::CentralHeader::read()"},
        {"end", [] { return std::make_unique<EndHeader>(); }, 22, &infozip::END,
         "bad header artfact in format::zip::EndHeader::read()"},
    };
    return kinds;
}

// The constructor sets the signature and the variable parts start empty, which leaves the fixed
// bytes alone: 30, 46 or 22.
TEST(ZipRecords, NewRecordIsValidAndHasItsFixedSize) {
    for (const RecordKind& kind : recordKinds()) {
        SCOPED_TRACE(kind.name);
        auto record = kind.make();
        EXPECT_TRUE(record->isValid());
        EXPECT_EQ(record->size(), kind.fixedSize);
    }
}

TEST(ZipRecords, InfoZipRecordsReadAndWriteBackByteForByte) {
    for (const RecordKind& kind : recordKinds()) {
        SCOPED_TRACE(kind.name);
        // The extra bytes show that a read stops where the record's own length fields say. For
        // LOCAL_A that is 30 + 5 + 28 = 63, although the input holds 77 bytes.
        const std::string bytes = *kind.fixture + "trailing bytes";
        stream::MemoryInput input(bytes);
        auto record = kind.make();
        record->read(input, true);
        EXPECT_TRUE(record->isValid());
        EXPECT_EQ(input.tell(), kind.fixture->size()) << "left just behind the record";
        // size() is computed from the strings now held, so it must agree with the distance the
        // read moved.
        EXPECT_EQ(record->size(), kind.fixture->size());

        stream::MemoryOutput output;
        record->write(output);
        // The length fields are not kept as read; the writer derives them from the strings. Equal
        // bytes therefore show that the strings kept their exact lengths too.
        EXPECT_EQ(output.bytes(), *kind.fixture);
    }
}

TEST(ZipRecords, LocalHeaderFieldsAsInfoZipStoredThem) {
    stream::MemoryInput input(infozip::LOCAL_A);
    LocalHeader header;
    header.read(input, true);
    EXPECT_EQ(header.versionNeeded.read(), 10);
    EXPECT_EQ(header.flags.read(), 0);
    EXPECT_EQ(header.method.read(), 0);
    // Time and date are the raw DOS fields. 0x28C4 is hour 5, minute 6, seconds field 4 (8
    // seconds); 0x5264 is year 1980 + 41, month 3, day 4.
    EXPECT_EQ(header.modTime.read(), 0x28C4);
    EXPECT_EQ(header.modDate.read(), 0x5264);
    EXPECT_EQ(header.crc32.read(), 0x363A3020u);
    // Method 0 stores the data as it is, so both sizes are the same 6 bytes.
    EXPECT_EQ(header.compressedSize.read(), 6u);
    EXPECT_EQ(header.uncompressedSize.read(), 6u);
    EXPECT_EQ(header.fileName.read(), "a.txt");
    EXPECT_EQ(header.extraField.read().size(), 28u);
    // The block id 0x5455 is stored low byte first, 0x55 then 0x54, which reads as the letters
    // "UT".
    EXPECT_EQ(header.extraField.read().substr(0, 2), "UT");
}

TEST(ZipRecords, CentralHeaderFieldsAsInfoZipStoredThem) {
    stream::MemoryInput input(infozip::CENTRAL_D);
    CentralHeader header;
    header.read(input, true);
    EXPECT_EQ(header.versionMadeBy.read(), 0x031E);
    EXPECT_EQ(header.versionNeeded.read(), 10);
    EXPECT_EQ(header.modTime.read(), 0x28C4);
    EXPECT_EQ(header.modDate.read(), 0x5264);
    EXPECT_EQ(header.crc32.read(), 0u);
    EXPECT_EQ(header.diskNumberStart.read(), 0);
    EXPECT_EQ(header.internalAttributes.read(), 0);
    EXPECT_EQ(header.externalAttributes.read(), 0x41ED0010u);
    // The entry before this one takes up 69 bytes: a local header of 63 and 6 bytes of data.
    EXPECT_EQ(header.localHeaderOffset.read(), 69u);
    EXPECT_EQ(header.fileName.read(), "d/");
    EXPECT_EQ(header.extraField.read(), "");
    EXPECT_EQ(header.fileComment.read(), "");

    // The same object is read into again on purpose: the second record must replace the fields of
    // the first, including the strings that were empty.
    stream::MemoryInput withComment(infozip::CENTRAL_A);
    header.read(withComment, true);
    EXPECT_EQ(header.fileName.read(), "a.txt");
    EXPECT_EQ(header.fileComment.read(), "first file");
    EXPECT_EQ(header.internalAttributes.read(), 1);
}

TEST(ZipRecords, EndHeaderFieldsAsInfoZipStoredThem) {
    stream::MemoryInput input(infozip::END);
    EndHeader header;
    header.read(input, true);
    EXPECT_EQ(header.diskNumber.read(), 0);
    EXPECT_EQ(header.centralDirectoryDisk.read(), 0);
    EXPECT_EQ(header.entriesOnDisk.read(), 2);
    EXPECT_EQ(header.totalEntries.read(), 2);
    // The directory is the two central headers: 46 + 5 + 24 + 10 = 85 bytes for a.txt and 46 + 2 =
    // 48 for d/. It starts at 101, behind the local part of d/, which begins at 69 and is 32 bytes
    // long.
    EXPECT_EQ(header.centralDirectorySize.read(), 133u);
    EXPECT_EQ(header.centralDirectoryOffset.read(), 101u);
    EXPECT_EQ(header.comment.read(), "archive note");
}

// Only the first signature byte is tested while reading; the whole signature is isValid's.
TEST(ZipRecords, SignatureCheckOnReadLooksAtTheFirstByteOnly) {
    // One changed signature byte, with what read() must do about it. The three signatures share
    // their first two bytes, 0x50 and 0x4B, and end in 0x04, 0x02 and 0x06, so each replacement
    // below is wrong for all three records.
    struct Variant {
        const char* description;
        std::size_t byteIndex;
        char replacement;
        bool check;
        bool throws;
    };
    const Variant variants[] = {
        {"first byte wrong, check on", 0, 0x51, true, true},
        {"first byte wrong, check off", 0, 0x51, false, false},
        {"second byte wrong, check on", 1, 0x58, true, false},
        {"fourth byte wrong, check on", 3, 0x07, true, false},
        {"fourth byte wrong, check off", 3, 0x07, false, false},
    };
    for (const RecordKind& kind : recordKinds()) {
        for (const Variant& variant : variants) {
            SCOPED_TRACE(std::string(kind.name) + ": " + variant.description);
            // A copy for each variant, since the fixture is shared by the other tests.
            std::string bytes = *kind.fixture;
            bytes[variant.byteIndex] = variant.replacement;
            stream::MemoryInput input(bytes);
            auto record = kind.make();
            if (variant.throws) {
                // The message belongs to the record type, so a record that passed on another one's
                // text would fail here.
                EXPECT_EQ(testsupport::failureOf([&] { record->read(input, variant.check); }),
                          (testsupport::Failure{"format::Exception", "format",
                                                kind.badSignatureMessage}));
            } else {
                // The rest of the record is still read, and the wrong signature is kept for
                // isValid() to find. A caller that reads without the check, or relies on it alone,
                // must ask isValid() afterwards.
                EXPECT_NO_THROW(record->read(input, variant.check));
                EXPECT_FALSE(record->isValid());
            }
        }
    }
}

// The local layout laid over a central entry takes its name length from bytes 26 and 27, the high
// half of the uncompressed size (0 here), and its extra length from the real name length, 5. The
// read therefore ends normally with meaningless fields, and only the signature tells the records
// apart. Both begin with 'P', so turning the check on would not stop it either.
TEST(ZipRecords, CentralEntryReadAsLocalHeaderIsNotValid) {
    stream::MemoryInput input(infozip::CENTRAL_A);
    LocalHeader header;
    EXPECT_NO_THROW(header.read(input, false));
    EXPECT_FALSE(header.isValid());
}

// A method number with a high byte (0x0108 is not Deflate) is held and written back whole.
TEST(ZipRecords, MethodKeepsAllSixteenBits) {
    // The method stands at byte 8 of a local header, after signature, version needed and flags; a
    // central header has the version made by in front of these, which moves it to 10.
    struct Case {
        const char* name;
        std::function<std::unique_ptr<format::Record>()> make;
        const std::string* fixture;
        std::size_t methodOffset;
        // format::Record has no method field, so each row casts to the type its own make()
        // creates. The two must be changed together.
        std::function<std::uint16_t(const format::Record&)> method;
    };
    const Case cases[] = {
        {"local", [] { return std::make_unique<LocalHeader>(); }, &infozip::LOCAL_A, 8,
         [](const format::Record& r) { return static_cast<const LocalHeader&>(r).method.read(); }},
        {"central", [] { return std::make_unique<CentralHeader>(); }, &infozip::CENTRAL_A, 10,
         [](const format::Record& r) {
             return static_cast<const CentralHeader&>(r).method.read();
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string bytes = *c.fixture;
        bytes[c.methodOffset] = 0x08;
        bytes[c.methodOffset + 1] = 0x01;  // stored field 0x0108
        stream::MemoryInput input(bytes);
        auto record = c.make();
        record->read(input, true);
        EXPECT_EQ(c.method(*record), 0x0108);

        stream::MemoryOutput output;
        record->write(output);
        // Comparing the whole record also shows that the high byte did not spill into a
        // neighbouring field.
        EXPECT_EQ(output.bytes(), bytes);
    }
}

// A variable part of 65,535 bytes fits its 16-bit length; one more byte is refused once
// the writer reaches that length field, after the bytes in front of it went out.
TEST(ZipRecords, OverLongVariablePartsAreRefusedAtTheirLengthField) {
    // bytesBeforeRefusal is the offset of the tested length field, which is also the number of
    // bytes written when it is refused. In a local header the name length stands at 26 and the
    // extra length two bytes on, at 28.
    struct Case {
        const char* description;
        // Sets the variable part to length bytes and writes the record.
        std::function<void(std::uint32_t length, stream::Output&)> write;
        std::uint32_t fixedSize;
        std::uint64_t bytesBeforeRefusal;
        const char* message;
    };
    const Case cases[] = {
        {"local name",
         [](std::uint32_t n, stream::Output& out) {
             // The other variable parts stay empty, so the full record is exactly the fixed size
             // plus length bytes.
             LocalHeader h;
             h.fileName.set(std::string(n, 'n'));
             h.write(out);
         },
         30, 26, "file name is too long in format::zip::LocalHeader::write()"},
        {"local extra field",
         [](std::uint32_t n, stream::Output& out) {
             LocalHeader h;
             h.extraField.set(std::string(n, 'e'));
             h.write(out);
         },
         30, 28, "extra data is too long in format::zip::LocalHeader::write()"},
        {"central name",
         [](std::uint32_t n, stream::Output& out) {
             CentralHeader h;
             h.fileName.set(std::string(n, 'n'));
             h.write(out);
         },
         46, 28, "file name is too long in format::zip::CentralHeader::writeCommon()"},
        {"central extra field",
         [](std::uint32_t n, stream::Output& out) {
             CentralHeader h;
             h.extraField.set(std::string(n, 'e'));
             h.write(out);
         },
         46, 30, "extra field is too long in format::zip::CentralHeader::writeCommon()"},
        {"central comment",
         [](std::uint32_t n, stream::Output& out) {
             CentralHeader h;
             h.fileComment.set(std::string(n, 'c'));
             h.write(out);
         },
         46, 32, "file comment is too long in format::zip::CentralHeader::write()"},
        {"local header written from a central entry, name",
         [](std::uint32_t n, stream::Output& out) {
             // The layout is the local one, hence 30 and 26, but the message is that of
             // CentralHeader::writeCommon(), as in the central name row.
             CentralHeader h;
             h.fileName.set(std::string(n, 'n'));
             h.writeLocal(out);
         },
         30, 26, "file name is too long in format::zip::CentralHeader::writeCommon()"},
        {"end record comment",
         [](std::uint32_t n, stream::Output& out) {
             EndHeader h;
             h.comment.set(std::string(n, 'c'));
             h.write(out);
         },
         22, 20, "archive comment is too long in format::zip::EndHeader::write()"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.description);
        stream::MemoryOutput fits;
        c.write(65535, fits);
        EXPECT_EQ(fits.bytes().size(), c.fixedSize + 65535u);
        // 65,535 is 0xFFFF, so both bytes at that offset must be 0xFF. This also confirms the
        // offset which the refusal below is measured by.
        EXPECT_EQ(fits.bytes().substr(c.bytesBeforeRefusal, 2), std::string("\xFF\xFF"));

        stream::MemoryOutput tooLong;
        // Cut to 16 bits, 65,536 would become 0 and the record would claim an empty part. The
        // length is therefore compared before it is narrowed, and the exception comes before the
        // field is written.
        EXPECT_EQ(testsupport::failureOf([&] { c.write(65536, tooLong); }),
                  (testsupport::Failure{"format::Exception", "format", c.message}));
        // What went out before the exception stays in the output: the caller is left with a
        // partial record, not with an untouched stream.
        EXPECT_EQ(tooLong.bytes().size(), c.bytesBeforeRefusal);
    }
}

TEST(ZipRecords, CentralEntryWritesItsLocalHeader) {
    stream::MemoryInput input(infozip::CENTRAL_A);
    CentralHeader header;
    header.read(input, true);
    stream::MemoryOutput output;
    header.writeLocal(output);
    // Info-ZIP's local header of a.txt, but with the central extra field (24 bytes, the UT
    // block without the access time) in place of the local one.
    const std::string expected = testsupport::fromHex(
        "504b0304"
        "0a00"
        "0000"
        "0000"
        "c428"
        "6452"
        "20303a36"
        "06000000"
        "06000000"
        "0500"
        "1800"
        "612e747874"
        "5554050003c06a4060"
        "75780b000104000000000400000000");
    // The result is 30 + 5 + 24 = 59 bytes. The entry's comment "first file" is left out, as a
    // local header has no place for it.
    EXPECT_EQ(output.bytes(), expected);
}

// Sizes are 30 plus the name's bytes, so "a/b/" gives 34. The empty name has no last character to
// look at, and a closing backslash does not make a directory: the C++ literal "a\\" is two
// characters, giving 32.
TEST(ZipRecords, LocalHeaderNameShapes) {
    struct Case {
        const char* name;
        std::uint32_t size;
        bool isDirectory;
    };
    const Case cases[] = {
        {"a/b/", 34, true}, {"a/b", 33, false}, {"", 30, false},
        {"/", 31, true},    {"a\\", 32, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LocalHeader header;
        header.fileName.set(c.name);
        EXPECT_EQ(header.size(), c.size);
        EXPECT_EQ(header.isDirectory(), c.isDirectory);
    }

    // The same answer for a name that came from stored bytes rather than from set().
    stream::MemoryInput folder(infozip::LOCAL_D);
    LocalHeader header;
    header.read(folder, true);
    EXPECT_TRUE(header.isDirectory());
}

// Bit 3 has the value 8. 0x0007 sets just the bits below it and 0xFFF7 all bits but this one,
// while 0xFFFF has it among others; so the flag must be masked out, not compared with the whole
// field.
TEST(ZipRecords, DataDescriptorIsFlagBitThree) {
    const struct {
        std::uint16_t flags;
        bool expected;
    } cases[] = {{0x0008, true}, {0x0007, false}, {0x0000, false}, {0xFFFF, true}, {0xFFF7, false}};
    for (const auto& c : cases) {
        LocalHeader header;
        header.flags.set(c.flags);
        EXPECT_EQ(header.hasDataDescriptor(), c.expected) << "flags " << c.flags;
    }
}

}  // namespace
