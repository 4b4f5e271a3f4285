// The ellipsis in the middle of long paths: the name stays whole while the folders give way.
#include "app/path_ellipsis.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// One unit per character, as in a fixed-width font (UTF-8: continuation bytes take none).
long characters(const std::string& text) {
    long count = 0;
    for (const char c : text) count += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    return count;
}

// "i" and "." narrow, "W" wide, the rest one unit twice: widths differ per character.
long proportional(const std::string& text) {
    long width = 0;
    for (const char c : text) width += c == 'i' || c == '.' ? 1 : c == 'W' ? 4 : 2;
    return width;
}

struct Case {
    const char* path;
    long width;
    long (*measure)(const std::string&);
    const char* expected;
};

// Expected texts worked out by hand.
const Case CASES[] = {
    {"C:\\out\\a.txt", 12, characters, "C:\\out\\a.txt"},
    {"C:\\Program Files\\Example\\readme.txt", 24, characters, "C:\\Program...\\readme.txt"},
    {"C:\\Program Files\\Example\\readme.txt", 16, characters, "C:...\\readme.txt"},
    {"C:\\Program Files\\Example\\readme.txt", 14, characters, "...\\readme.txt"},
    {"C:\\Program Files\\Example\\readme.txt", 11, characters, "...adme.txt"},
    {"C:\\a\\a very long file name.txt", 12, characters, "... name.txt"},
    {"C:\\a\\b.txt", 3, characters, "..."},
    {"no separator at all.txt", 12, characters, "...t all.txt"},
    {"C:\\WWW\\iii\\file.txt", 30, proportional, "C:\\W...\\file.txt"},
    // Cuts fall between characters of any script, never inside one's UTF-8.
    {u8"C:\\Výstup Žluťoučký\\日本語のテキスト.txt", 20, characters,
     u8"C:\\V...\\日本語のテキスト.txt"},
    {u8"C:\\a\\日本語のテキスト.txt", 8, characters, u8"...ト.txt"},
    {u8"C:\\😀😀😀😀😀\\a.txt", 13, characters, u8"C:\\😀...\\a.txt"},
};

TEST(ShortenPath, KeepsTheNameAndCutsTheFoldersInTheMiddle) {
    for (const Case& c : CASES) {
        SCOPED_TRACE(std::string(c.path) + " in " + std::to_string(c.width));
        const std::string shortened = app::shortenPath(c.path, c.width, c.measure);
        EXPECT_EQ(shortened, c.expected);
        EXPECT_LE(c.measure(shortened), c.width);
    }
}

}  // namespace
