// Where the DESTINATION dialog's folder browser opens: at the shown folder when it exists,
// else at the nearest folder above it that does, since the browser can select only those.
#include "app/dialogs.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/support/test_support.h"

namespace {

TEST(BrowserStartFolder, ExistingFolderOrTheNearestOneAboveIt) {
    testsupport::TempDir dir;
    std::filesystem::create_directories(dir.native() / "Tools" / "Old");
    testsupport::writeFile(dir.native() / "Tools" / "notes.txt", "a file, not a folder");
    const std::string tools = testsupport::systemPath(dir.native() / "Tools");
    const struct {
        const char* description;
        std::string shown;
        std::string expected;
    } cases[] = {
        {"an existing folder", tools + "\\Old", tools + "\\Old"},
        {"an existing folder with a trailing backslash", tools + "\\Old\\", tools + "\\Old\\"},
        {"a new folder in an existing one", tools + "\\New", tools},
        {"several new levels", tools + "\\New\\Sub\\Deeper\\", tools},
        {"below a file", tools + "\\notes.txt\\Sub", tools},
        {"nothing shown", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.description);
        EXPECT_EQ(app::browserStartFolder(c.shown), c.expected);
    }
}

// A relative text names a folder below the current one, as the extraction reads it.
TEST(BrowserStartFolder, RelativeTextStartsAtTheCurrentFolder) {
    ASSERT_FALSE(std::filesystem::exists("zipsfx-absent-folder"));
    EXPECT_EQ(app::browserStartFolder("zipsfx-absent-folder\\deeper"),
              testsupport::systemPath(std::filesystem::current_path()));
}

}  // namespace
