// Names too long for the 259-character path limit are shortened, and a shortened name may
// meet a file that is already there: one that existed before the extraction, or one the same
// extraction made from another long name. Neither may be replaced.

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "tests/hostile/extraction_sandbox.h"
#include "tests/hostile/test_fixtures.h"
#include "tests/support/test_support.h"
#include "tests/support/test_zip_builder.h"

namespace {

namespace fs = std::filesystem;

constexpr std::size_t PATH_LIMIT = 259;

// The name that a file named `stem` (longer than fits) + ".txt" in `folder` (ending with its
// separator) is shortened to: the folder part and the extension stay whole, the stem keeps
// what room is left.
std::string shortenedName(const std::string& folder, const std::string& stem) {
    const std::size_t room = PATH_LIMIT - folder.size() - std::string(".txt").size();
    return stem.substr(0, room) + ".txt";
}

std::multiset<std::string> contentsBeneath(const fs::path& folder) {
    std::multiset<std::string> contents;
    for (const auto& [name, bytes] : hostile::treeOf(folder)) contents.insert(bytes);
    return contents;
}

TEST(LongNames, ShortenedToANameThatIsTakenReplaceNothing) {
    struct Case {
        const char* description;
        std::string folder;                 // "" or "sub/", made by the extraction
        std::vector<std::string> stems;     // each longer than the limit allows
        bool existedBefore;                 // a file of the shortened name is there first
    };
    const std::string longStem(300, 'a');
    const Case cases[] = {
        {"a top-level name shortened to a file that existed before", "", {longStem}, true},
        {"two top-level names shortened to the same name", "", {longStem + "1", longStem + "2"},
         false},
        {"two names in a new folder shortened to the same name", "sub/",
         {longStem + "1", longStem + "2"}, false},
    };
    hostile::Sandbox sandbox;
    for (const Case& c : cases) {
        std::vector<testzip::Entry> entries;
        std::multiset<std::string> expected;
        for (std::size_t i = 0; i < c.stems.size(); ++i) {
            entries.emplace_back(c.folder + c.stems[i] + ".txt", "entry " + std::to_string(i));
            expected.insert(entries.back().data);
        }
        std::string before;
        if (c.existedBefore) {
            const std::string destination = testsupport::systemPath(sandbox.destination());
            before = shortenedName(destination + "\\" + c.folder, c.stems[0]);
            expected.insert("there before");
        }
        const hostile::Outcome outcome = sandbox.extract(
            testzip::build(entries), [&](engine5::Engine&) {
                if (!before.empty())
                    testsupport::writeFile(sandbox.destination() / before, "there before");
            });

        EXPECT_TRUE(outcome.extracted()) << c.description << ": " << outcome.describe();
        EXPECT_EQ(contentsBeneath(sandbox.destination()), expected) << c.description;
        for (const fs::path& file : hostile::filesBeneath(sandbox.destination())) {
            const std::string path = testsupport::systemPath(sandbox.destination() / file);
            EXPECT_LE(path.size(), PATH_LIMIT) << c.description << ": " << path;
        }
    }
}

}  // namespace
