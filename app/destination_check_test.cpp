// The DESTINATION dialog's check of the folder at OK: what it refuses and why, what it offers
// to make, and what it accepts; and the licence's lines as the multi-line edit shows them.
#include "app/destination_check.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "app/dialogs.h"
#include "io/path.h"
#include "tests/support/test_support.h"

namespace {

namespace fs = std::filesystem;
using app::DestinationVerdict;

// A folder in which not even the administrator can create a file: the kernel's process table.
// Under Wine the Unix root is drive Z:.
std::string unwritableFolder() {
#ifdef _WIN32
    return "Z:\\proc";
#else
    return "\\proc";
#endif
}

TEST(DestinationCheck, RefusesWhatCannotTakeTheFilesAndOffersToMakeAMissingFolder) {
    testsupport::TempDir dir;
    fs::create_directories(dir.native() / "existing");
    testsupport::writeFile(dir.native() / "notes.txt", "a file, not a folder");
    const std::string base = dir.path();
    const std::string unset = "%ZIPSFX_TEST_SURELY_UNSET_VARIABLE%";
    const struct {
        const char* description;
        std::string folder;
        DestinationVerdict verdict;
        std::string reason;
    } cases[] = {
        {"an empty box", "", DestinationVerdict::Refused, app::DESTINATION_EMPTY},
        {"blanks only", "  \t", DestinationVerdict::Refused, app::DESTINATION_EMPTY},
        {"a less-than sign", base + "\\a<b", DestinationVerdict::Refused,
         app::DESTINATION_BAD_CHARACTERS + base + "\\a<b"},
        {"a question mark", base + "\\what?", DestinationVerdict::Refused,
         app::DESTINATION_BAD_CHARACTERS + base + "\\what?"},
        {"a pipe", base + "\\a|b", DestinationVerdict::Refused,
         app::DESTINATION_BAD_CHARACTERS + base + "\\a|b"},
        {"an asterisk", base + "\\*", DestinationVerdict::Refused,
         app::DESTINATION_BAD_CHARACTERS + base + "\\*"},
        {"a quote", base + "\\\"x\"", DestinationVerdict::Refused,
         app::DESTINATION_BAD_CHARACTERS + base + "\\\"x\""},
        {"a greater-than sign", base + "\\a>b", DestinationVerdict::Refused,
         app::DESTINATION_BAD_CHARACTERS + base + "\\a>b"},
        {"a tab", base + "\\a\tb", DestinationVerdict::Refused,
         app::DESTINATION_BAD_CHARACTERS + base + "\\a\tb"},
        {"a colon after a folder", base + "\\a:b", DestinationVerdict::Refused,
         app::DESTINATION_BAD_CHARACTERS + base + "\\a:b"},
        {"a colon after no drive letter", "1:\\Tools", DestinationVerdict::Refused,
         std::string(app::DESTINATION_BAD_CHARACTERS) + "1:\\Tools"},
        {"an unset variable", unset + "\\Tool", DestinationVerdict::Refused,
         app::DESTINATION_UNSET_VARIABLE + unset},
        {"a file", base + "\\notes.txt", DestinationVerdict::Refused,
         app::DESTINATION_IS_FILE + base + "\\notes.txt"},
        {"a folder that cannot be written", unwritableFolder(), DestinationVerdict::Refused,
         app::DESTINATION_NOT_WRITABLE + unwritableFolder()},
        {"a missing folder", base + "\\new", DestinationVerdict::Missing, ""},
        {"missing levels", base + "\\new\\deeper\\", DestinationVerdict::Missing, ""},
        {"an existing writable folder", base + "\\existing", DestinationVerdict::Usable, ""},
        {"with a trailing backslash", base + "\\existing\\", DestinationVerdict::Usable, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.description);
        if (c.folder == unwritableFolder() && !io::Path::isDirectory(c.folder)) {
            ADD_FAILURE() << "no " << c.folder << " to try an unwritable folder with";
            continue;
        }
        const app::DestinationCheck check = app::checkDestination(c.folder);
        EXPECT_EQ(check.verdict, c.verdict);
        EXPECT_EQ(check.reason, c.reason);
    }
    // The probe leaves nothing behind and makes nothing.
    EXPECT_TRUE(fs::is_empty(dir.native() / "existing"));
    EXPECT_FALSE(fs::exists(dir.native() / "new"));
}

// The probe's name is taken by a file of the user's: it is neither replaced nor deleted, and a
// free name is tried.
TEST(DestinationCheck, ProbeLeavesAFileOfTheSameNameAlone) {
    testsupport::TempDir dir;
    testsupport::writeFile(dir.native() / "~zipsfx-check0.tmp", "the user's");
    EXPECT_EQ(app::checkDestination(dir.path()).verdict, DestinationVerdict::Usable);
    EXPECT_EQ(testsupport::readFile(dir.native() / "~zipsfx-check0.tmp"), "the user's");
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.native()), fs::directory_iterator()), 1);
}

TEST(LicenceText, EveryLineEndsInCarriageReturnAndLineFeed) {
    const struct {
        const char* text;
        const char* shown;
    } cases[] = {
        {"one\ntwo\n", "one\r\ntwo\r\n"},
        {"one\r\ntwo", "one\r\ntwo"},
        {"\n\nmixed\r\n\n", "\r\n\r\nmixed\r\n\r\n"},
        {"no line end", "no line end"},
    };
    for (const auto& c : cases) EXPECT_EQ(app::windowsLines(c.text), c.shown) << c.text;
}

}  // namespace
