// Names that take a path past the classic 259-character limit land whole, each under its own
// name, and replace nothing that was there. Cut to that limit, two names could become one,
// and a file already there under the cut name would be in the way.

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

constexpr std::size_t CLASSIC_LIMIT = 259;

// The name to which the classic limit cuts a file named `stem` + ".txt" in `folder` (ending
// with its separator): the folder part and the extension whole, the stem what room is left.
std::string classicShortenedName(const std::string& folder, const std::string& stem) {
    const std::size_t room = CLASSIC_LIMIT - folder.size() - std::string(".txt").size();
    return stem.substr(0, room) + ".txt";
}

TEST(LongNames, NamesPastTheClassicLimitLandWholeAndReplaceNothing) {
    struct Case {
        const char* description;
        std::string folder;              // "" or "sub/", made by the extraction
        std::vector<std::string> stems;  // each longer than the classic limit allows
        bool existedBefore;              // a file of the classic shortened name is there first
    };
    // 250 characters with ".txt": a name the file systems take, a path past 259 below any
    // destination.
    const std::string longStem(245, 'a');
    const Case cases[] = {
        {"a top-level name over a file of its classic shortened name", "", {longStem}, true},
        {"two top-level names that the classic limit makes one",
         "",
         {longStem + "1", longStem + "2"},
         false},
        {"two names in a new folder that the classic limit makes one",
         "sub/",
         {longStem + "1", longStem + "2"},
         false},
    };
    hostile::Sandbox sandbox;
    for (const Case& c : cases) {
        std::vector<testzip::Entry> entries;
        std::map<std::string, std::string> expected;
        for (std::size_t i = 0; i < c.stems.size(); ++i) {
            entries.emplace_back(c.folder + c.stems[i] + ".txt", "entry " + std::to_string(i));
            expected[entries.back().name] = entries.back().data;
        }
        const std::string destination = testsupport::systemPath(sandbox.destination());
        ASSERT_GT(destination.size() + 1 + c.folder.size() + c.stems[0].size() + 4, CLASSIC_LIMIT);
        std::string before;
        if (c.existedBefore) {
            before = classicShortenedName(destination + "\\" + c.folder, c.stems[0]);
            expected[c.folder + before] = "there before";
        }
        const hostile::Outcome outcome =
            sandbox.extract(testzip::build(entries), [&](engine5::Engine&) {
                if (!before.empty())
                    testsupport::writeFile(sandbox.destination() / before, "there before");
            });

        EXPECT_TRUE(outcome.extracted()) << c.description << ": " << outcome.describe();
        EXPECT_EQ(hostile::treeOf(sandbox.destination()), expected) << c.description;
    }
}

}  // namespace
