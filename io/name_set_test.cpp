// io::NameSet: membership after insertions in and out of order, repeats, byte-wise order.
#include "io/name_set.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(NameSet, HoldsWhatWasInsertedInAnyOrderAndNothingElse) {
    struct Case {
        const char* description;
        std::vector<std::string> inserted;
        std::vector<std::string> absent;
    };
    const Case cases[] = {
        {"in order", {"C:\\d\\a\\", "C:\\d\\b\\", "C:\\d\\c\\"}, {"C:\\d\\", "C:\\d\\bb\\", ""}},
        {"reversed", {"z", "y", "x", "w"}, {"v", "xx", "Z"}},
        {"interleaved", {"m", "a", "z", "c", "q", "b"}, {"d", "n", "zz"}},
        // Byte-wise: UTF-8 bytes from 0x80 sort after every ASCII byte, and case matters.
        {"beyond ASCII and case", {"\xc3\xa9", "e", "E", "f"}, {"\xc3", "\xc3\xa9x", "F"}},
        {"prefixes", {"ab", "a", "abc", ""}, {"b", "abcd", "ac"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.description);
        io::NameSet names;
        for (const std::string& name : c.inserted) EXPECT_TRUE(names.insert(name)) << name;
        for (const std::string& name : c.inserted) EXPECT_TRUE(names.contains(name)) << name;
        for (const std::string& name : c.absent) EXPECT_FALSE(names.contains(name)) << name;
    }
}

TEST(NameSet, ManyNamesInScatteredOrderAreAllFoundOnce) {
    // Enough names for arrays of many sizes to be merged, in an order that is neither sorted
    // nor reversed (7919 is prime to 1000).
    const auto nameOf = [](int i) { return "C:\\out\\folder" + std::to_string(i) + "\\"; };
    io::NameSet names;
    for (int i = 0; i < 1000; ++i) EXPECT_TRUE(names.insert(nameOf(i * 7919 % 1000)));
    for (int i = 0; i < 1000; ++i) {
        EXPECT_TRUE(names.contains(nameOf(i))) << i;
        EXPECT_FALSE(names.insert(nameOf(i))) << i;
    }
    EXPECT_FALSE(names.contains(nameOf(1000)));
    EXPECT_FALSE(names.contains("C:\\out\\folder"));
}

TEST(NameSet, ARepeatIsNotAddedAgainAndClearEmptiesIt) {
    io::NameSet names{"b", "a", "b"};
    EXPECT_FALSE(names.insert("a"));
    EXPECT_FALSE(names.insert("b"));
    EXPECT_TRUE(names.insert("c"));
    EXPECT_TRUE(names.contains("a"));
    names.clear();
    EXPECT_FALSE(names.contains("a"));
    EXPECT_FALSE(names.contains("c"));
    EXPECT_TRUE(names.insert("a"));
}

}  // namespace
