// The search for the end-of-central-directory record at the end of an archive.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>

#include "stream/buffered_seekable_input.h"
#include "stream/memory_input.h"
#include "tests/support/test_info_zip_fixture.h"
#include "tests/support/test_streams.h"
#include "zip/end_header.h"

namespace {

using format::zip::EndHeader;

// An end record of an empty archive whose comment length field says commentLength; the
// comment bytes themselves are not included.
std::string endRecord(std::uint16_t commentLength) {
    std::string record = testsupport::fromHex("504b0506 0000 0000 0000 0000 00000000 00000000");
    record.push_back(static_cast<char>(commentLength & 0xFF));
    record.push_back(static_cast<char>(commentLength >> 8));
    return record;
}

const std::string SIGNATURE = "PK\x05\x06";

// A comment of count bytes with the end signature placed at offset at.
std::string commentWithSignatureAt(std::size_t count, std::size_t at) {
    std::string comment(count, 'c');
    comment.replace(at, SIGNATURE.size(), SIGNATURE);
    return comment;
}

TEST(EndRecordSearch, FindsTheRecordNearestTheEnd) {
    const std::string prefix(100, 'x');
    struct Case {
        const char* description;
        std::string data;
        std::uint64_t expected;
    };
    const Case cases[] = {
        {"no comment", prefix + endRecord(0), 100},
        {"comment of 65,535 bytes", prefix + endRecord(65535) + std::string(65535, 'c'), 100},
        {"record one byte beyond the window", prefix + endRecord(0) + std::string(65536, 'c'),
         EndHeader::NOT_FOUND},
        {"signature inside the comment, 22 bytes or more before the end",
         prefix + endRecord(100) + commentWithSignatureAt(100, 30), 100 + 22 + 30},
        {"signature inside the comment exactly 22 bytes before the end",
         prefix + endRecord(40) + commentWithSignatureAt(40, 18), 100 + 22 + 18},
        {"signature inside the last 21 bytes is never a candidate",
         prefix + endRecord(40) + commentWithSignatureAt(40, 19), 100},
        {"signature as the last four bytes",
         prefix + endRecord(40) + commentWithSignatureAt(40, 36), 100},
        {"stream of exactly one record", endRecord(0), 0},
        {"stream shorter than the window, record at its start", endRecord(8) + "12345678", 0},
        {"stream shorter than a record", SIGNATURE + std::string(17, 0), EndHeader::NOT_FOUND},
        {"empty stream", "", EndHeader::NOT_FOUND},
        {"no signature anywhere", std::string(70000, 'z'), EndHeader::NOT_FOUND},
        {"archive made by Info-ZIP zip, with a comment", testsupport::infozip::archive(), 234},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.description);
        stream::MemoryInput input(c.data);
        EndHeader header;
        EXPECT_EQ(header.findEndRecord(input), c.expected);
    }
}

TEST(EndRecordSearch, RecordWithoutCommentNeedsNoBlockReadOfTheWindow) {
    stream::fakes::ScriptedInput input(std::string(1000, 'x') + endRecord(0));
    EndHeader header;
    EXPECT_EQ(header.findEndRecord(input), 1000u);
    EXPECT_EQ(input.seeks, std::vector<std::uint64_t>{1000});
    EXPECT_LE(*std::max_element(input.requests.begin(), input.requests.end()), 4u);
    EXPECT_TRUE(header.isValid());
}

TEST(EndRecordSearch, WindowIsReadFromItsStart) {
    const std::string data = std::string(70000, 'x') + endRecord(5) + "12345";
    stream::fakes::ScriptedInput input(data);
    EndHeader header;
    EXPECT_EQ(header.findEndRecord(input), 70000u);
    ASSERT_EQ(input.seeks.size(), 2u);
    EXPECT_EQ(input.seeks[1], data.size() - 65557);
}

// The archive scan reads through a 65,536-byte read-ahead buffer, which hands out at most its
// capacity per block read: the 65,557-byte window needs a second read, or a record in the
// last bytes of the first one would be missed.
TEST(EndRecordSearch, FindsARecordAcrossShortBlockReads) {
    const std::string data = std::string(70000, 'x') + endRecord(15) + std::string(15, 'c');
    stream::MemoryInput file(data);
    stream::BufferedSeekableInput buffered(file, 65536);
    EndHeader header;
    EXPECT_EQ(header.findEndRecord(buffered), 70000u);

    stream::fakes::ScriptedInput trickle(data, 1000);
    EXPECT_EQ(header.findEndRecord(trickle), 70000u);
}

TEST(EndRecordSearch, FoundPositionReadsBackAsTheRecord) {
    const std::string data = testsupport::infozip::archive();
    stream::MemoryInput input(data);
    EndHeader header;
    const std::uint64_t position = header.findEndRecord(input);
    input.seek(position);
    header.read(input, true);
    EXPECT_TRUE(header.isValid());
    EXPECT_EQ(header.totalEntries.read(), 2);
    EXPECT_EQ(header.comment.read(), "archive note");
    EXPECT_EQ(input.tell(), data.size());
}

}  // namespace
