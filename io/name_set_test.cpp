// io::NameSet and io::NameMap: membership and lookups after insertions in and out of order,
// repeats, byte-wise order.
#include "io/name_set.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Checks the sorted arrays behind io::NameSet and io::NameMap through their public calls alone:
// names go in by insert, and contains, find and any must then agree on what is there. What varies
// is the order and number of insertions, since these decide which arrays exist and get merged. A
// merge that lost, repeated or misplaced an entry would show up as a failed lookup or a wrong
// count.
TEST(NameSet, HoldsWhatWasInsertedInAnyOrderAndNothingElse) {
    struct Case {
        const char* description;
        std::vector<std::string> inserted;
        std::vector<std::string> absent;
    };
    // The counts leave different arrays behind: three names end as arrays of 2 and 1, four as a
    // single one, six as 4 and 2. Lookups thus have to go past the first array in some cases.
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
    // Since 7919 and 1000 share no factor, the products modulo 1000 give 0, 919, 838 and so on,
    // each number once, so every insertion must report a new name. The 1000 names end in six
    // arrays: 512, 256, 128, 64, 32 and 8.
    for (int i = 0; i < 1000; ++i) EXPECT_TRUE(names.insert(nameOf(i * 7919 % 1000)));
    for (int i = 0; i < 1000; ++i) {
        EXPECT_TRUE(names.contains(nameOf(i))) << i;
        EXPECT_FALSE(names.insert(nameOf(i))) << i;
    }
    EXPECT_FALSE(names.contains(nameOf(1000)));
    // The common beginning of all the names is not a name itself: only whole keys match.
    EXPECT_FALSE(names.contains("C:\\out\\folder"));
}

TEST(NameMap, FindsWhatEachNameStandsForAndVisitsEveryEntry) {
    io::NameMap names;
    for (int i = 0; i < 100; ++i) {
        // 37 shares no factor with 100, so n runs through 0, 37, 74, 11 and on to each number
        // once.
        const int n = i * 37 % 100;
        EXPECT_TRUE(names.insert({"top" + std::to_string(n), "top" + std::to_string(n) + "_1"}));
    }
    // The refused pair must not replace the value either; the loop below still expects "top5_1".
    EXPECT_FALSE(names.insert({"top5", "other"})) << "a name keeps what it got first";
    for (int n = 0; n < 100; ++n) {
        const auto* found = names.find("top" + std::to_string(n));
        ASSERT_NE(found, nullptr) << n;
        EXPECT_EQ(found->second, "top" + std::to_string(n) + "_1");
    }
    EXPECT_EQ(names.find("top100"), nullptr);
    int visited = 0;
    // any() stops at the first true, so a visitor that always returns false is led past every
    // entry and can count them.
    EXPECT_FALSE(names.any([&](const std::pair<std::string, std::string>&) {
        ++visited;
        return false;
    }));
    EXPECT_EQ(visited, 100);
    EXPECT_TRUE(names.any([](const auto& entry) { return entry.second == "top42_1"; }));
    names.clear();
    EXPECT_EQ(names.find("top5"), nullptr);
}

TEST(NameSet, ARepeatIsNotAddedAgainAndClearEmptiesIt) {
    // The repeated "b" is dropped silently by the constructor, leaving two names in one array.
    io::NameSet names{"b", "a", "b"};
    EXPECT_FALSE(names.insert("a"));
    EXPECT_FALSE(names.insert("b"));
    EXPECT_TRUE(names.insert("c"));
    EXPECT_TRUE(names.contains("a"));
    // "c" went into an array of its own, beside the one with "a" and "b", so the two checks after
    // this cover both arrays.
    names.clear();
    EXPECT_FALSE(names.contains("a"));
    EXPECT_FALSE(names.contains("c"));
    EXPECT_TRUE(names.insert("a"));
}

}  // namespace
