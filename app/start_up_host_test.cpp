// The default destination from the DESTINATION resource, on the host build, where the tests
// can fill the program's resources. The Windows and system folders of the stand-in come from
// WINDIR; the temporary folder from TMPDIR.
#include "app/start_up.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "platform/posix/resource_table.h"
#include "platform/win32.h"
#include "tests/support/test_support.h"

namespace {

class DefaultDestination : public testing::Test {
protected:
    void SetUp() override {
        standin::clearResources();
        setenv("WINDIR", "/windows", 1);
        setenv("TMPDIR", "/var/tmp/zipsfx/", 1);
    }
    void TearDown() override {
        standin::clearResources();
        unsetenv("WINDIR");
        unsetenv("TMPDIR");
    }
    static std::string currentFolder() {
        return testsupport::systemPath(std::filesystem::current_path());
    }
};

struct DestinationCase {
    const char* description;
    std::string resource;
    std::optional<std::string> expected;  // nothing: the current folder
};

const DestinationCase DESTINATION_CASES[] = {
    {"type 0 is the current folder", std::string(1, '\0'), std::nullopt},
    {"type 1 is the Windows folder", "\x01", "\\windows"},
    {"type 2 is the system folder", "\x02", "\\windows\\system32"},
    {"type 3 is the temporary folder without its trailing backslash", "\x03",
     "\\var\\tmp\\zipsfx"},
    {"type 4 is the literal path", std::string("\x04" "C:\\setup files\0ignored", 24),
     "C:\\setup files"},
    {"type 4 drive root becomes drive-relative", std::string("\x04" "C:\\\0", 5), "C:"},
    {"type 4 keeps only the first 259 bytes", "\x04" + std::string(300, 'p') + '\0',
     std::string(259, 'p')},
    {"type 4 without a terminator ends with the resource", "\x04" "D:\\x", "D:\\x"},
    {"type 4 with an empty path", std::string("\x04\0", 2), ""},
    {"unknown type is the current folder", "\x09" "C:\\no", std::nullopt},
    {"empty resource is the current folder", "", std::nullopt},
};

TEST_F(DefaultDestination, FirstByteSelectsTheFolder) {
    for (const DestinationCase& c : DESTINATION_CASES) {
        standin::setResource(RT_RCDATA, "DESTINATION", c.resource);
        EXPECT_EQ(app::defaultDestination(), c.expected.value_or(currentFolder())) << c.description;
    }
}

TEST_F(DefaultDestination, MissingResourceOrFailingFolderQueryKeepsTheCurrentFolder) {
    EXPECT_EQ(app::defaultDestination(), currentFolder());
    unsetenv("WINDIR");
    standin::setResource(RT_RCDATA, "DESTINATION", "\x01");
    EXPECT_EQ(app::defaultDestination(), currentFolder());
}

}  // namespace
