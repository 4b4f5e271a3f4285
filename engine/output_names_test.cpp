// The component rules for output paths. The device names and their variants are those that
// Wine resolved to a device (GetFullPathNameA gave \\.\NAME and no file appeared in the
// folder) when asked to create them in a folder; the plain names are ones it created there.

#include "engine/output_names.h"

#include <gtest/gtest.h>

namespace engine5 {
namespace outputnames {
namespace {

TEST(OutputNames, DeviceNamesAsWindowsResolvesThem) {
    const struct {
        const char* component;
        bool device;
    } cases[] = {
        {"CON", true},
        {"con", true},
        {"NUL", true},
        {"NUL.txt", true},
        {"nul.tar.gz", true},
        {"COM1", true},
        {"COM1.log", true},
        {"LPT1", true},
        {"AUX", true},
        {"PRN", true},
        {"CONIN$", true},
        {"CONOUT$", true},
        {"CON ", true},
        {"CON.", true},
        {"NUL .txt", true},
        {"lpt9", true},
        {"COM0", false},
        {"COM10", false},
        {"CLOCK$", false},
        {"CONSOLE", false},
        {"NULL.txt", false},
        {"ACON", false},
        {"", false},
        {"a.", false},
        {"x.CON", false},
        {"_CON", false},
        // Windows 10 and later also reserve COM and LPT with a superscript 1, 2 or 3 (U+00B9,
        // U+00B2, U+00B3, here in UTF-8); other superscripts and look-alikes are plain, and
        // so are the lone code-page 1252 bytes of those superscripts, which no decoded name
        // holds.
        {"COM\xC2\xB9", true},
        {"com\xC2\xB2.txt", true},
        {"LPT\xC2\xB3", true},
        {"lpt\xC2\xB9 .log", true},
        {"COM\xC2\xB3.", true},
        {"LPT\xC2\xB2", true},
        {"COM\xE2\x81\xB4", false},
        {"LPT\xC2\xB0", false},
        {"COM\xC2\xB9\xC2\xB9", false},
        {"COM\xC2\xBC", false},
        {"COM\xB9", false},
        {"LPT\xB2", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(isDeviceName(c.component), c.device) << '"' << c.component << '"';
    }
}

TEST(OutputNames, DeviceNameGetsTheFirstNumberedVariant) {
    const struct {
        const char* component;
        const char* expected;
    } cases[] = {
        {"CON", "CON_1"},
        {"nul.txt", "nul_1.txt"},
        {"COM1.tar.gz", "COM1_1.tar.gz"},
        {"readme.txt", "readme.txt"},
        {"COM10", "COM10"},
        {"COM\xC2\xB9", "COM\xC2\xB9_1"},
        {"lpt\xC2\xB3.log", "lpt\xC2\xB3_1.log"},
    };
    for (const auto& c : cases) {
        const std::string result = avoidDeviceName(c.component);
        EXPECT_EQ(result, c.expected);
        EXPECT_FALSE(isDeviceName(result)) << result;
    }
}

TEST(OutputNames, CleaningRemovesTheColonWhateverTheSetting) {
    const struct {
        const char* component;
        bool stripInvalid;
        const char* expected;
    } cases[] = {
        {"C:x", false, "Cx"},
        {"docs:evil", false, "docsevil"},
        {"docs:evil:$DATA", true, "docsevil$DATA"},
        {"a?b*c", false, "a?b*c"},
        {"a?b*c", true, "abc"},
        {"do?cs", true, "docs"},
        {"tab\there", true, "tabhere"},
        {"plain name.txt", true, "plain name.txt"},
        {"::", false, ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(cleanComponent(c.component, c.stripInvalid), c.expected) << c.component;
    }
}

TEST(OutputNames, DotEmptyAndParentComponentsAreDropped) {
    const struct {
        const char* component;
        bool last;
        bool dropped;
    } cases[] = {
        {"", false, true},    {".", false, true},   {"..", false, true}, {"...", false, false},
        {".a", false, false}, {"a.", false, false}, {"a", false, false}, {". ", false, false},
        {"", true, false},    {".", true, true},    {"..", true, true},  {"a", true, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(isDroppedComponent(c.component, c.last), c.dropped)
            << '"' << c.component << '"' << (c.last ? " last" : "");
    }
}

TEST(OutputNames, SplittingKeepsEmptyComponents) {
    const struct {
        const char* name;
        std::vector<std::string> expected;
    } cases[] = {
        {"a/b\\c", {"a", "b", "c"}},
        {"/lead", {"", "lead"}},
        {"a//b", {"a", "", "b"}},
        {"dir/", {"dir", ""}},
        {"", {""}},
        {"../../x", {"..", "..", "x"}},
    };
    for (const auto& c : cases) EXPECT_EQ(splitItemName(c.name), c.expected) << c.name;
}

}  // namespace
}  // namespace outputnames
}  // namespace engine5
