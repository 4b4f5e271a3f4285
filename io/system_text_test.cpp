// io::systemtext::decimalText: the digits of numbered names and of error codes in messages.
#include "io/system_text.h"

#include <gtest/gtest.h>

#include <cstdint>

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

}  // namespace
