// io::Path and io::PathParts: splits, characters, name conflicts, length limits and folders.
// Cases that touch the disk run in a fresh temporary folder.
#include "io/path.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "io/path_parts.h"
#include "tests/support/test_failures.h"
#include "platform/win32.h"
#include "tests/support/test_support.h"

namespace {

namespace fs = std::filesystem;
using testsupport::messageOf;
using testsupport::TempDir;
using testsupport::writeFile;

TEST(PathParts, SplitsAtTheLastSeparatorAndTheLastDotAfterIt) {
    struct Case {
        const char* path;
        char separator;
        const char* directory;
        const char* name;
        const char* extension;
    };
    const Case cases[] = {
        {"a.txt", '\\', "", "a", ".txt"},
        {"README", '\\', "", "README", ""},
        {"C:\\dir\\file.tar.gz", '\\', "C:\\dir\\", "file.tar", ".gz"},
        {"C:\\old.files\\file", '\\', "C:\\old.files\\", "file", ""},
        {"C:\\dir\\", '\\', "C:\\dir\\", "", ""},
        {"home\\.profile", '\\', "home\\", "", ".profile"},
        {"name.", '\\', "", "name", "."},
        // Only forward slashes: the backslash separator falls back on them...
        {"dir/sub/a.b", '\\', "dir/sub/", "a", ".b"},
        // ...but another separator does not.
        {"dir\\sub\\a.b", '/', "", "dir\\sub\\a", ".b"},
        {"dir/sub/a.b", '/', "dir/sub/", "a", ".b"},
        // A backslash present wins over later forward slashes.
        {"a\\b/c.d", '\\', "a\\", "b/c", ".d"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        io::PathParts parts(c.path, c.separator);
        EXPECT_EQ(parts.directory(), c.directory);
        EXPECT_EQ(parts.name(), c.name);
        EXPECT_EQ(parts.extension(), c.extension);
        EXPECT_EQ(parts.path(), c.path);
    }
}

TEST(PathParts, ANewPathOrSeparatorIsSplitAgain) {
    io::PathParts parts("C:\\a\\b.c");
    EXPECT_EQ(parts.name(), "b");
    parts.setPath("x/y.z");
    EXPECT_EQ(parts.directory(), "x/");
    parts.setSeparator('-');
    EXPECT_EQ(parts.directory(), "");
    EXPECT_EQ(parts.name(), "x/y");
    parts.reset();
    EXPECT_EQ(parts.directory(), "x/") << "reset brings the backslash and its fallback back";
}

// Names are UTF-8: every byte from 0x80 up is part of a character, the bytes that code pages
// left without a character (0x81, 0x8D, 0x8F, 0x90, 0x9D in 1252) included.
TEST(PathCharacters, InvalidNameCharacters) {
    const unsigned char invalid[] = {0x00, 0x01, 0x0A, 0x1F, '"', '*', '/', '<', '>', '?', '|'};
    for (unsigned char c : invalid) EXPECT_FALSE(io::Path::isValidNameCharacter(c)) << int(c);
    const unsigned char valid[] = {' ',  '!',  ':',  '\\', '.',  'a',  'Z',  '~',  0x7F,
                                   0x80, 0x81, 0x82, 0x8C, 0x8D, 0x8E, 0x8F, 0x90, 0x91,
                                   0x9C, 0x9D, 0x9E, 0x9F, 0xBE, 0xBF, 0xC0, 0xFF};
    for (unsigned char c : valid) EXPECT_TRUE(io::Path::isValidNameCharacter(c)) << int(c);
}

TEST(PathCharacters, StripRemovesInvalidCharactersOnly) {
    struct Case {
        std::string given;
        std::string expected;
        bool changed;
    };
    const Case cases[] = {
        {"C:\\dir\\what?.t*t", "C:\\dir\\what.tt", true},
        {"C:\\dir\\clean name.txt", "C:\\dir\\clean name.txt", false},
        {"a/b\\c", "ab\\c", true},
        {std::string("tab\there\x81") + "|", "tabhere\x81", true},
        {"C:\\\xC5\xBDlu\xC5\xA5ou\xC4\x8Dk\xC3\xBD?.txt",
         "C:\\\xC5\xBDlu\xC5\xA5ou\xC4\x8Dk\xC3\xBD.txt", true},
        {"", "", false},
    };
    for (const Case& c : cases) {
        std::string path = c.given;
        EXPECT_EQ(io::Path::stripInvalidCharacters(path), c.changed) << c.given;
        EXPECT_EQ(path, c.expected);
    }
}

TEST(PathUnique, AFreePathIsLeftAlone) {
    TempDir dir;
    std::string path = dir.path("a.txt");
    EXPECT_FALSE(io::Path::makeUnique(path, 999));
    EXPECT_EQ(path, dir.path("a.txt"));
}

TEST(PathUnique, TheFirstFreeNumberGoesBeforeTheExtension) {
    struct Case {
        std::vector<std::string> existing;  // relative to the folder, '/' for sub-folders
        std::string given;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {{"a.txt", "a_1.txt"}, "a.txt", "a_2.txt"},
        {{"report.txt"}, "report.txt", "report_1.txt"},
        {{"README"}, "README", "README_1"},
        {{"old.files/file"}, "old.files\\file", "old.files\\file_1"},
        {{"x.tar.gz", "x.tar_1.gz"}, "x.tar.gz", "x.tar_2.gz"},
        {{"folder"}, "folder", "folder_1"},
        // A name as long as one component may be (a long name shortened to it) gives way to
        // the number: its variants are no longer than it.
        {{std::string(251, 'n') + ".txt"},
         std::string(251, 'n') + ".txt",
         std::string(249, 'n') + "_1.txt"},
        {{std::string(251, 'n') + ".txt", std::string(249, 'n') + "_1.txt"},
         std::string(251, 'n') + ".txt",
         std::string(249, 'n') + "_2.txt"},
        {{std::string(255, 'n')}, std::string(255, 'n'), std::string(253, 'n') + "_1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.given);
        TempDir dir;
        for (const std::string& name : c.existing) {
            fs::create_directories((dir.native() / name).parent_path());
            if (name == "folder")
                fs::create_directory(dir.native() / name);
            else
                writeFile(dir.native() / name, "x");
        }
        std::string path = dir.path(c.given);
        EXPECT_TRUE(io::Path::makeUnique(path, 999));
        EXPECT_EQ(path, dir.path(c.expected));
    }
}

TEST(PathUnique, WhenEveryCandidateIsTakenTheMessageNamesTheLast) {
    TempDir dir;
    writeFile(dir.native() / "a.txt", "x");
    for (int k = 1; k <= 999; ++k)
        writeFile(dir.native() / ("a_" + std::to_string(k) + ".txt"), "");
    std::string path = dir.path("a.txt");
    EXPECT_EQ(messageOf([&] { io::Path::makeUnique(path, 999); }, "I/O"),
              "io::Path::makeUnique() cannot resolve name conflict for " + dir.path("a_999.txt"));
    EXPECT_EQ(path, dir.path("a_999.txt"));

    std::string untried = dir.path("a.txt");
    EXPECT_EQ(messageOf([&] { io::Path::makeUnique(untried, 0); }, "I/O"),
              "io::Path::makeUnique() cannot resolve name conflict for " + dir.path("a.txt"));
}

constexpr std::size_t LIMIT = io::Path::MAX_OUTPUT_PATH;

// A path at the limit of output paths is far beyond what any test can create: such a name
// counts as taken through makeUnique()'s set of names that creation found taken.
TEST(PathUnique, ALongNameGivesWayToTheNumberAndExtension) {
    TempDir dir;
    // Folders of 99 characters up to a name of 150 to 250: no component is longer than one
    // may be, so the limit of the path is the one that binds.
    std::string folder = dir.path() + "\\";
    while (folder.size() + 100 + 150 < LIMIT) folder += std::string(99, 'f') + "\\";
    // A path one unit below the limit: a candidate may be no longer, so "_1" costs the stem
    // its last two characters.
    const std::string stem = std::string(LIMIT - 1 - 4 - folder.size(), 'n');
    std::string path = folder + stem + ".txt";
    ASSERT_EQ(path.size(), LIMIT - 1);
    EXPECT_TRUE(io::Path::makeUnique(path, 999, {path}));
    EXPECT_EQ(path, folder + stem.substr(0, stem.size() - 2) + "_1.txt");
}

// The classic limit shortens no variant: a name that takes a path past 259 units
// keeps its stem whole, and the file is made there.
TEST(PathUnique, AVariantBeyondTheClassicLimitKeepsItsStem) {
    TempDir dir;
    const std::string folder = dir.path() + "\\";
    const std::string stem = std::string(254 - folder.size(), 'n');
    writeFile(dir.native() / (stem + ".txt"), "x");
    std::string path = folder + stem + ".txt";
    ASSERT_EQ(path.size(), 258u);
    EXPECT_TRUE(io::Path::makeUnique(path, 999));
    EXPECT_EQ(path, folder + stem + "_1.txt");
    EXPECT_EQ(path.size(), 260u);
    writeFile(dir.native() / (stem + "_1.txt"), "y");
    EXPECT_TRUE(io::Path::exists(path)) << "the calls see the 260-unit variant";
    path = folder + stem + ".txt";
    EXPECT_TRUE(io::Path::makeUnique(path, 999));
    EXPECT_EQ(path, folder + stem + "_2.txt");
}

// However little room the folder leaves, a variant stays in it: the name may give way down
// to nothing but the number and the extension, never the backslash or the folder. Where not
// even that fits, there is no variant.
TEST(PathUnique, ShorteningStopsAtTheFolder) {
    struct Case {
        const char* what;
        std::size_t folderLength;  // the folder's path without its trailing backslash
        std::string name;          // exists in the folder
        std::string expected;      // the variant's name; empty: no variant fits
    };
    // Folder lengths below the limit: a candidate may be LIMIT - 1 units long.
    const Case cases[] = {
        {"the name gives way to the number", LIMIT - 9, "name.txt", "n_1.txt"},
        {"the whole name gives way", LIMIT - 8, "nam.txt", "_1.txt"},
        {"a name without extension", LIMIT - 6, "nam", "na_1"},
        {"no variant fits in the folder", LIMIT - 6, "n.txt", ""},
        {"nor in a folder one shorter", LIMIT - 7, "ab.txt", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        const std::string folder =
            dir.path(std::string(c.folderLength - dir.path().size() - 1, 'f'));
        ASSERT_EQ(folder.size(), c.folderLength);
        const std::string given = folder + "\\" + c.name;
        ASSERT_LE(given.size(), LIMIT);
        std::string path = given;
        if (c.expected.empty()) {
            EXPECT_EQ(messageOf([&] { io::Path::makeUnique(path, 999, {given}); }, "I/O"),
                      "io::Path::makeUnique() cannot resolve name conflict for " + given);
            EXPECT_EQ(path, given);
        } else {
            EXPECT_TRUE(io::Path::makeUnique(path, 999, {given}));
            EXPECT_EQ(path, folder + "\\" + c.expected);
            EXPECT_LE(path.size(), LIMIT - 1);
        }
    }
}

// Paths the system's calls cannot hold never reach them. Each overlong path here would be cut
// back by a 16-bit length (as Wine's ANSI calls keep it) to a name that exists or that would
// then be created.
TEST(PathLimits, OverlongPathsAreRefusedBeforeAnyCall) {
    TempDir dir;
    writeFile(dir.native() / "file", "x");
    const std::string onFolder = testsupport::overlongPathCutTo(dir.path());
    const std::string onFile = testsupport::overlongPathCutTo(dir.path("file"));
    const std::string onNewFolder = testsupport::overlongPathCutTo(dir.path("new"));
    const auto yesNo = [](bool answer) { return std::string(answer ? "yes" : "no"); };
    struct Case {
        const char* what;
        std::function<std::string()> outcome;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {"exists, cut to a folder", [&] { return yesNo(io::Path::exists(onFolder)); }, "no"},
        {"exists, cut to a file", [&] { return yesNo(io::Path::exists(onFile)); }, "no"},
        {"isDirectory", [&] { return yesNo(io::Path::isDirectory(onFolder)); }, "no"},
        {"makeUnique leaves it alone",
         [&] {
             std::string path = onFile;
             return yesNo(io::Path::makeUnique(path, 999) || path != onFile);
         },
         "no"},
        {"makeAbsolute",
         [&] {
             std::string path = onFolder;
             return messageOf([&] { io::Path::makeAbsolute(path); }, "I/O");
         },
         "cannot truncate " + onFolder},
        {"createDirectory",
         [&] { return messageOf([&] { io::Path::createDirectory(onNewFolder); }, "I/O"); },
         "cannot create (directory) " + onNewFolder},
        {"createParentDirectory",
         [&] {
             return messageOf([&] { io::Path::createParentDirectory(onNewFolder + "\\f.txt"); },
                              "I/O");
         },
         "cannot create (directory) " + onNewFolder},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.outcome(), c.expected);
        EXPECT_FALSE(fs::exists(dir.native() / "new")) << "a folder was made at the cut";
    }
}

TEST(PathTruncate, OnlyTheNameIsShortened) {
    const std::string folder = "C:\\" + std::string(40, 'd') + "\\";  // 44 characters
    const std::string extension = ".extension";                       // 10 characters
    std::string deepTree = "C:\\project\\";  // 32,311 characters, as npm nests packages
    for (int level = 0; level < 1900; ++level) deepTree += "node_modules\\pkg\\";
    constexpr std::uint32_t NAME = io::Path::MAX_NAME_COMPONENT;
    struct Case {
        const char* what;
        std::string given;
        std::uint32_t maxLength;
        bool changed;
        std::string expected;
        std::optional<std::uint32_t> maxNameLength = std::nullopt;  // none: the path's limit alone
    };
    const Case cases[] = {
        {"fits exactly", folder + std::string(205, 'n') + extension, 259, false,
         folder + std::string(205, 'n') + extension},
        {"300 characters", folder + std::string(246, 'n') + extension, 259, true,
         folder + std::string(205, 'n') + extension},
        {"no folder", std::string(300, 'n') + ".txt", 259, true, std::string(255, 'n') + ".txt"},
        // Room of 4 for the name is too little: the name stays whole and the cut takes the
        // extension's end.
        {"little room", "C:\\abcdefgh\\0123456789.txt", 20, true, "C:\\abcdefgh\\01234567"},
        // An extension longer than the room left wraps the room around: same outcome.
        {"huge extension", "C:\\d\\n." + std::string(300, 'e'), 259, true,
         "C:\\d\\n." + std::string(252, 'e')},
        // At the limit of output paths: a deep tree keeps its names, the classic limit
        // cuts nothing, and one unit more costs the name one character.
        {"a deep tree fits", deepTree + "index.js", LIMIT, false, deepTree + "index.js"},
        {"300 characters fit", folder + std::string(246, 'n') + extension, LIMIT, false,
         folder + std::string(246, 'n') + extension},
        {"the limit fits exactly", folder + std::string(LIMIT - 54, 'n') + extension, LIMIT, false,
         folder + std::string(LIMIT - 54, 'n') + extension},
        {"one unit over", folder + std::string(LIMIT - 53, 'n') + extension, LIMIT, true,
         folder + std::string(LIMIT - 54, 'n') + extension},
        {"a deep tree one unit over",
         deepTree + std::string(LIMIT - deepTree.size() - 2, 'n') + ".js", LIMIT, true,
         deepTree + std::string(LIMIT - deepTree.size() - 3, 'n') + ".js"},
        {"a huge extension at the limit", "C:\\d\\n." + std::string(LIMIT, 'e'), LIMIT, true,
         "C:\\d\\n." + std::string(LIMIT - 7, 'e')},
        // The limit of one name: a name of 300 characters in a short path is cut to 255 by
        // the same rule, and one that fits is left alone however long its path.
        {"a name of 300", folder + std::string(290, 'n') + extension, LIMIT, true,
         folder + std::string(245, 'n') + extension, NAME},
        {"a name of 255 fits", folder + std::string(245, 'n') + extension, LIMIT, false,
         folder + std::string(245, 'n') + extension, NAME},
        {"a name one unit over", folder + std::string(246, 'n') + extension, LIMIT, true,
         folder + std::string(245, 'n') + extension, NAME},
        {"a name that fits in a deep tree", deepTree + std::string(245, 'n') + extension, LIMIT,
         false, deepTree + std::string(245, 'n') + extension, NAME},
        {"a name without extension", std::string(300, 'n'), LIMIT, true, std::string(255, 'n'),
         NAME},
        // Whichever limit leaves less room binds: the path's past the classic limit, the
        // name's in a deep tree near the limit of output paths.
        {"the classic limit binds", folder + std::string(290, 'n') + extension, 259, true,
         folder + std::string(205, 'n') + extension, NAME},
        {"the name's limit binds in a deep tree", deepTree + std::string(300, 'n') + extension,
         LIMIT, true, deepTree + std::string(245, 'n') + extension, NAME},
        {"an extension past the name's limit is cut", "C:\\d\\n." + std::string(300, 'e'), LIMIT,
         true, "C:\\d\\n." + std::string(253, 'e'), NAME},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string path = c.given;
        const bool changed = c.maxNameLength
                                 ? io::Path::truncate(path, c.maxLength, *c.maxNameLength)
                                 : io::Path::truncate(path, c.maxLength);
        EXPECT_EQ(changed, c.changed);
        EXPECT_EQ(path, c.expected);
        EXPECT_LE(path.size(), c.maxLength);
    }
}

// Lengths count UTF-16 units, as Windows does: a character of up to three UTF-8 bytes is one
// unit, one beyond U+FFFF (four bytes) is two. A cut falls between characters.
TEST(PathTruncate, LengthsCountUtf16Units) {
    const std::string japanese = u8"語";  // 3 bytes, 1 unit
    const std::string emoji = u8"😀";      // 4 bytes, 2 units
    const auto times = [](const std::string& text, int count) {
        std::string result;
        for (int i = 0; i < count; ++i) result += text;
        return result;
    };
    constexpr std::uint32_t NAME = io::Path::MAX_NAME_COMPONENT;
    struct Case {
        const char* what;
        std::string given;
        std::uint32_t maxLength;
        bool changed;
        std::string expected;
        std::optional<std::uint32_t> maxNameLength = std::nullopt;  // none: the path's limit alone
    };
    const Case cases[] = {
        {"259 units in 759 bytes fit", "C:\\d\\" + times(japanese, 250) + ".txt", 259, false,
         "C:\\d\\" + times(japanese, 250) + ".txt"},
        {"260 units lose one character", "C:\\d\\" + times(japanese, 251) + ".txt", 259, true,
         "C:\\d\\" + times(japanese, 250) + ".txt"},
        {"pairs are kept whole", "C:\\d\\" + times(emoji, 130) + ".txt", 259, true,
         "C:\\d\\" + times(emoji, 125) + ".txt"},
        {"an odd room leaves a unit free", "C:\\dd\\" + times(emoji, 130) + ".txt", 259, true,
         "C:\\dd\\" + times(emoji, 124) + ".txt"},
        {"the final cut too", "C:\\d\\n." + times(emoji, 200), 259, true,
         "C:\\d\\n." + times(emoji, 126)},
        // The same at the limit of output paths, whose 32,760 units take 98,262 bytes here.
        {"the limit in Japanese fits", "C:\\d\\" + times(japanese, LIMIT - 9) + ".txt", LIMIT,
         false, "C:\\d\\" + times(japanese, LIMIT - 9) + ".txt"},
        {"one unit over in Japanese", "C:\\d\\" + times(japanese, LIMIT - 8) + ".txt", LIMIT, true,
         "C:\\d\\" + times(japanese, LIMIT - 9) + ".txt"},
        {"pairs at the limit", "C:\\dd\\" + times(emoji, LIMIT / 2) + ".txt", LIMIT, true,
         "C:\\dd\\" + times(emoji, (LIMIT - 10) / 2) + ".txt"},
        // The limit of one name counts units too: 255 of them in 765 bytes fit, 300
        // characters of three bytes lose 49, and a pair that would end one unit past the cut
        // leaves that unit free.
        {"a name of 255 units in 765 bytes fits", "C:\\d\\" + times(japanese, 251) + ".txt", LIMIT,
         false, "C:\\d\\" + times(japanese, 251) + ".txt", NAME},
        {"a name of 300 Japanese characters", "C:\\d\\" + times(japanese, 300) + ".txt", LIMIT,
         true, "C:\\d\\" + times(japanese, 251) + ".txt", NAME},
        {"a pair at the cut", "C:\\d\\" + std::string(250, 'n') + times(emoji, 3) + ".txt", LIMIT,
         true, "C:\\d\\" + std::string(250, 'n') + ".txt", NAME},
        {"pairs in the extension at the cut", "C:\\d\\n." + times(emoji, 200), LIMIT, true,
         "C:\\d\\n." + times(emoji, 126), NAME},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string path = c.given;
        const bool changed = c.maxNameLength
                                 ? io::Path::truncate(path, c.maxLength, *c.maxNameLength)
                                 : io::Path::truncate(path, c.maxLength);
        EXPECT_EQ(changed, c.changed);
        EXPECT_EQ(path, c.expected);
    }
}

// The number of a variant costs the stem characters, not bytes.
TEST(PathUnique, ANameBeyondAsciiGivesWayByCharacters) {
    TempDir dir;
    const std::string name(u8"日本語のテキストファイル");  // 12 characters, 36 bytes
    std::string stem;
    for (int i = 0; i < 6; ++i) stem += name;  // 72 characters, 216 bytes
    // A folder that makes the path one unit below the limit, as long as a candidate may be.
    const std::string padding(LIMIT - 1 - dir.path().size() - 2 - 72 - 4, 'f');
    std::string path = dir.path(padding) + "\\" + stem + ".txt";
    EXPECT_TRUE(io::Path::makeUnique(path, 999, {path}));
    // The stem loses its last two characters, "ル" and "イ", six bytes.
    EXPECT_EQ(path, dir.path(padding) + "\\" + stem.substr(0, stem.size() - 6) + "_1.txt");
}

// The seam converts each name to UTF-16 for the calls; bytes that are no UTF-8 would reach
// them as another name and are refused, like a name too long.
TEST(PathLimits, NamesThatAreNoUtf8AreRefusedBeforeAnyCall) {
    TempDir dir;
    writeFile(dir.native() / "caf", "x");
    const std::string notUtf8 = dir.path("caf") + "\xE9";
    EXPECT_FALSE(io::Path::exists(notUtf8));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_NAME));
    EXPECT_EQ(messageOf([&] { io::Path::createDirectory(notUtf8); }, "I/O"),
              "cannot create (directory) " + notUtf8);
    std::string absolute = notUtf8;
    EXPECT_EQ(messageOf([&] { io::Path::makeAbsolute(absolute); }, "I/O"),
              "cannot resolve " + notUtf8 + " to an absolute name");
    EXPECT_EQ(std::vector<fs::path>(fs::directory_iterator(dir.native()), {}),
              std::vector<fs::path>{dir.native() / "caf"});
    // A name beyond ASCII that is UTF-8 goes through, 259 units long though far more bytes.
    const std::string padding(259 - dir.path().size() - 2 - 60, 'f');
    fs::create_directory(dir.native() / padding);
    std::string japanese;
    for (int i = 0; i < 60; ++i) japanese += u8"語";
    const std::string longest = dir.path(padding) + "\\" + japanese;
    ASSERT_GT(longest.size(), 259u);
    EXPECT_EQ(messageOf([&] { io::Path::createDirectory(longest); }, "I/O"),
              testsupport::NOTHING_THROWN);
    EXPECT_TRUE(fs::is_directory(dir.native() / padding / fs::u8path(japanese)));
    EXPECT_TRUE(io::Path::isDirectory(longest));
    // One unit more is beyond the classic limit: the long form takes it.
    EXPECT_EQ(messageOf([&] { io::Path::createDirectory(longest + u8"語"); }, "I/O"),
              testsupport::NOTHING_THROWN);
    EXPECT_TRUE(fs::is_directory(dir.native() / padding / fs::u8path(japanese + u8"語")));
}

TEST(PathTruncate, AFolderPartThatLeavesNoRoomFails) {
    // Folders of 256 and of the limit less 3: less room than the six characters a name keeps.
    // With the limit of one name, a folder of 256 characters is refused in a path that fits,
    // and one of 255, or of 255 units in more bytes, is not.
    std::string japaneseFolder;
    for (int i = 0; i < 255; ++i) japaneseFolder += u8"語";
    const struct {
        const char* what;
        std::string folder;
        std::uint32_t maxLength;
        std::optional<std::uint32_t> maxNameLength;
        bool refused;
    } cases[] = {
        {"past the classic limit", "C:\\" + std::string(252, 'd'), 259, {}, true},
        {"past the limit of output paths", "C:\\" + std::string(LIMIT - 7, 'd'), LIMIT, {}, true},
        {"a folder longer than a name may be", "C:\\" + std::string(256, 'd'), LIMIT,
         io::Path::MAX_NAME_COMPONENT, true},
        {"one that long above a folder that fits",
         "C:\\" + std::string(256, 'd') + "\\" + std::string(255, 'd'), LIMIT,
         io::Path::MAX_NAME_COMPONENT, true},
        {"a folder as long as a name may be", "C:\\" + std::string(255, 'd'), LIMIT,
         io::Path::MAX_NAME_COMPONENT, false},
        {"in units", "C:\\" + japaneseFolder, LIMIT, io::Path::MAX_NAME_COMPONENT, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::string path = c.folder + "\\name.txt";
        const std::string given = path;
        const auto shorten = [&] {
            if (c.maxNameLength)
                io::Path::truncate(path, c.maxLength, *c.maxNameLength);
            else
                io::Path::truncate(path, c.maxLength);
        };
        EXPECT_EQ(messageOf(shorten, "I/O"),
                  c.refused ? "cannot truncate " + given : testsupport::NOTHING_THROWN);
        EXPECT_EQ(path, given);
    }
}

TEST(PathDirectory, CreatesEveryMissingFolder) {
    TempDir dir;
    io::Path::createDirectory(dir.path("a\\b\\c") + "\\");
    EXPECT_TRUE(fs::is_directory(dir.native() / "a" / "b" / "c"));
    EXPECT_TRUE(io::Path::isDirectory(dir.path("a\\b")));
    EXPECT_NO_THROW(io::Path::createDirectory(dir.path("a\\b"))) << "an existing folder is fine";
    EXPECT_NO_THROW(io::Path::createDirectory(""));
    EXPECT_NO_THROW(io::Path::createDirectory("C:\\")) << "a drive root is never created";
    EXPECT_NO_THROW(io::Path::createDirectory("C:"));
}

TEST(PathDirectory, AFileInTheWayIsNamedInTheFailure) {
    TempDir dir;
    writeFile(dir.native() / "file", "x");
    EXPECT_EQ(messageOf([&] { io::Path::createDirectory(dir.path("file\\sub\\deeper")); }, "I/O"),
              "cannot create (directory) " + dir.path("file"));
    EXPECT_EQ(messageOf([&] { io::Path::createDirectory(dir.path("file")); }, "I/O"),
              "cannot create (directory) " + dir.path("file"));
    EXPECT_FALSE(io::Path::isDirectory(dir.path("file")));
    EXPECT_TRUE(io::Path::exists(dir.path("file")));
}

TEST(PathDirectory, ParentFoldersOfAFile) {
    TempDir dir;
    io::Path::createParentDirectory(dir.path("x\\y\\file.txt"));
    EXPECT_TRUE(fs::is_directory(dir.native() / "x" / "y"));
    EXPECT_FALSE(fs::exists(dir.native() / "x" / "y" / "file.txt"));
    EXPECT_NO_THROW(io::Path::createParentDirectory("file.txt")) << "no folder part";
    EXPECT_NO_THROW(io::Path::createParentDirectory(""));

    writeFile(dir.native() / "plain", "x");
    EXPECT_EQ(
        messageOf([&] { io::Path::createParentDirectory(dir.path("plain\\file.txt")); }, "I/O"),
        "cannot create (directory) " + dir.path("plain"));
}

TEST(PathQueries, ExistsAndIsDirectory) {
    TempDir dir;
    writeFile(dir.native() / "f", "x");
    EXPECT_TRUE(io::Path::exists(dir.path("f")));
    EXPECT_FALSE(io::Path::isDirectory(dir.path("f")));
    EXPECT_TRUE(io::Path::exists(dir.path()));
    EXPECT_TRUE(io::Path::isDirectory(dir.path()));
    EXPECT_FALSE(io::Path::exists(dir.path("missing")));
    EXPECT_FALSE(io::Path::isDirectory(dir.path("missing")));
    EXPECT_FALSE(io::Path::exists(""));
    EXPECT_FALSE(io::Path::isDirectory(""));
}

TEST(PathAbsolute, TheEmptyPathIsTheCurrentFolder) {
    std::string path;
    io::Path::makeAbsolute(path);
    EXPECT_EQ(path, testsupport::systemPath(fs::current_path()));
}

TEST(PathAbsolute, RelativePartsAreResolvedAgainstTheCurrentFolder) {
    const std::string current = testsupport::systemPath(fs::current_path());
    std::string path = "sub\\..\\other\\.\\b.txt";
    io::Path::makeAbsolute(path);
    EXPECT_EQ(path, current + "\\other\\b.txt");

    TempDir dir;
    std::string absolute = dir.path("x\\..\\y");
    io::Path::makeAbsolute(absolute);
    EXPECT_EQ(absolute, dir.path("y"));
}

// The answer is the full name as shown, without the prefix of the long form.
TEST(PathAbsolute, ALongPathIsResolvedWithoutAPrefix) {
    TempDir dir;
    const std::string folder = dir.path() + "\\";
    const std::string name = std::string(200, 'n') + "\\" + std::string(200, 'm') + ".txt";
    std::string path = folder + "x\\..\\" + name;
    io::Path::makeAbsolute(path);
    EXPECT_EQ(path, folder + name);
}

TEST(PathAbsolute, ATooLongNameIsShortenedOnce) {
    TempDir dir;
    const std::string folder = dir.path() + "\\";
    std::string path = folder + std::string(LIMIT, 'n') + ".txt";
    io::Path::makeAbsolute(path);
    EXPECT_EQ(path, folder + std::string(LIMIT - 4 - folder.size(), 'n') + ".txt");
    EXPECT_EQ(path.size(), LIMIT);
}

TEST(PathAbsolute, APathThatStaysTooLongCannotBeResolved) {
    // A relative name shortened to the limit is still too long below any folder.
    const std::string given(LIMIT + 40, 'r');
    std::string path = given;
    EXPECT_EQ(messageOf([&] { io::Path::makeAbsolute(path); }, "I/O"),
              "cannot resolve " + given + " to an absolute name");
    EXPECT_EQ(path, given);
}

}  // namespace
