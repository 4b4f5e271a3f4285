// format::data::OSType: four characters, most significant first, padded with spaces.
#include "stream/os_type.h"

#include <gtest/gtest.h>

#include <string>

#include "errors/format_exception.h"
#include "stream/memory_input.h"
#include "stream/memory_output.h"
#include "tests/support/test_failures.h"

namespace {

using format::data::OSType;

TEST(OSType, TextBecomesFourCharactersPaddedWithSpaces) {
    struct Case {
        const char* text;
        std::uint32_t code;
    };
    const Case cases[] = {
        {"????", 0x3F3F3F3F},
        {"TEXT", 0x54455854},
        {"AB", 0x41422020},
        {"ABCDEF", 0x41424344},
        {"", 0x20202020},
        // Bytes of 0x80 and above keep their own eight bits and leave the others alone.
        {"\x80"
         "A\xFF",
         0x8041FF20},
        {"\xFF\xFF\xFF\xFF", 0xFFFFFFFF},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(OSType(c.text).code(), c.code) << c.text;
    }
}

TEST(OSType, ReadTakesFourBytesAndStopsTheTextAtANul) {
    struct Case {
        std::string bytes;
        std::uint32_t code;
    };
    // The explicit length of 4 keeps the bytes behind an embedded NUL, which a plain literal would
    // lose. They are still consumed, but "AB\0C" must give the same code as "AB".
    const Case cases[] = {
        {"ABCD", 0x41424344},
        {std::string("AB\0C", 4), 0x41422020},
        {std::string("\0BCD", 4), 0x20202020},
        {"WXYZ+rest", 0x5758595A},
    };
    for (const Case& c : cases) {
        stream::MemoryInput input(c.bytes);
        OSType type("????");
        type.read(input, true);
        EXPECT_EQ(type.code(), c.code);
        EXPECT_EQ(input.tell(), 4u) << "the input is left just behind the record";
    }
}

TEST(OSType, ReadOfFewerThanFourBytesFails) {
    const std::string bytes = "abc";
    stream::MemoryInput input(bytes);
    OSType type("????");
    EXPECT_EQ(testsupport::failureOf([&] { type.read(input, false); }),
              (testsupport::Failure{
                  "format::Exception", "format",
                  "format::data::OSType::read() cannot read from a stream with fewer than four "
                  "characters"}));
    EXPECT_EQ(type.code(), 0x3F3F3F3Fu) << "a failed read leaves the code alone";
}

TEST(OSType, WriteGivesTheCharactersInOrderAndReadsBack) {
    // The last text has the top bit set in every byte, so a sign-extended character would spoil
    // its neighbours in the code.
    const char* const texts[] = {"TEXT", "ab", "\x80\x81\xFE\xFF"};
    for (const char* text : texts) {
        OSType written(text);
        stream::MemoryOutput output;
        written.write(output);
        ASSERT_EQ(output.bytes().size(), 4u);
        // The expected bytes are built without any shifting: "ab" is cut to at most four
        // characters and then widened to "ab" plus two spaces.
        std::string expected = std::string(text).substr(0, 4);
        expected.resize(4, ' ');
        EXPECT_EQ(output.bytes(), expected);

        stream::MemoryInput input(output.bytes());
        OSType read("????");
        read.read(input, true);
        EXPECT_EQ(read.code(), written.code());
    }
}

TEST(OSType, AssignmentCopiesTheCodeAndFlag) {
    OSType type("????");
    EXPECT_TRUE(type.isValid());
    EXPECT_EQ(type.size(), 4u);
    type = OSType("APPL");
    EXPECT_EQ(type.code(), 0x4150504Cu);
    EXPECT_TRUE(type.flag());
}

}  // namespace
