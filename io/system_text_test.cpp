// io::systemtext::decimalText: the digits of numbered names and of error codes in messages;
// text of the system's code pages, which names without the UTF-8 mark are read in; and
// upperCase, the form in which names are compared in any letter case (the stand-in's mapping
// and Windows' own give the same answers).
#include "io/system_text.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace {

TEST(DecimalText, WritesEveryDigitWithoutLeadingZeros) {
    const struct {
        std::uint32_t value;
        const char* text;
    } cases[] = {
        {0, "0"},
        {7, "7"},
        {10, "10"},
        {999, "999"},
        {1000, "1000"},
        {1005, "1005"},  // a zero inside stays
        {32, "32"},      // ERROR_SHARING_VIOLATION as messages show it
        {4294967295u, "4294967295"},
    };
    for (const auto& c : cases) EXPECT_EQ(io::systemtext::decimalText(c.value), c.text) << c.value;
}

// The system's tables (Windows, and Wine in any locale) read Shift-JIS and the DOS code pages;
// a sequence a page does not define fails rather than become its default character. The
// stand-in has no tables: its OEM page, 437, is decoded by the names' own table.
TEST(CodePageText, TheSystemsTablesReadTheBytesStrictly) {
#ifdef _WIN32
    const struct {
        unsigned page;
        std::string bytes;
        bool text;
        std::string expected;
    } cases[] = {
        {932,
         "\x93\xFA\x96{\x8C\xEA\x82\xCC\x83"
         "e\x83L\x83X\x83g.txt",
         true, u8"日本語のテキスト.txt"},
        {932, "\xB1\xB2", true, u8"ｱｲ"},                      // one-byte katakana
        {932, "a\x82 b", false, ""},                          // a lead byte before a blank
        {932, "end\x93", false, ""},                          // a lead byte at the end
        {850, "Caf\x82 \x9D", true, u8"Café Ø"},              // Western European DOS
        {866, "\x8F\xE0\xA8\xA2\xA5\xE2", true, u8"Привет"},  // Cyrillic DOS
        {932, "", true, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.page);
        std::string text = "left over";
        EXPECT_EQ(io::systemtext::fromCodePage(c.page, c.bytes, text), c.text) << c.bytes;
        if (c.text) {
            EXPECT_EQ(text, c.expected);
        }
    }
#else
    EXPECT_EQ(io::systemtext::oemCodePage(), 437u);
    std::string text;
    EXPECT_FALSE(io::systemtext::fromCodePage(932, "\x93\xFA", text));
#endif
}

// Expected capitals from the Unicode code charts (the final sigma as Windows maps it).
TEST(UpperCase, EveryLetterInLatinGreekAndCyrillicNames) {
    const struct {
        const char* text;
        const char* upper;
    } cases[] = {
        {"setup.exe", "SETUP.EXE"},
        {u8"Inställ Mé.exe", u8"INSTÄLL MÉ.EXE"},
        {u8"čeština žluťoučký ÿ", u8"ČEŠTINA ŽLUŤOUČKÝ Ÿ"},
        {u8"łódź ß", u8"ŁÓDŹ ß"},            // ß has no capital of its own
        {u8"ρύθμιση ς ώ", u8"ΡΎΘΜΙΣΗ ς Ώ"},  // as Windows, which keeps the final sigma
        {u8"установка ёж ї", u8"УСТАНОВКА ЁЖ Ї"},
        {u8"1-2_x ÷ 語.txt", u8"1-2_X ÷ 語.TXT"},
        {"", ""},
    };
    for (const auto& c : cases) {
        const io::systemtext::WideString upper = io::systemtext::upperCase(c.text);
        EXPECT_EQ(io::systemtext::fromWide(upper.data(), upper.size()), c.upper) << c.text;
    }
}

}  // namespace
