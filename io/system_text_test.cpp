// io::systemtext::decimalText: the digits of numbered names and of error codes in messages; and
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
