// The reader base: generic refusals, item names to output paths under the destination
// (existing top-level names, hostile names) and the creation of output files and folders.

#include "engine/format_reader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "errors/corvalt5_exception.h"
#include "errors/io_exception.h"
#include "io/path.h"
#include "platform/win32.h"
#include "stream/file_output.h"
#include "stream/memory_input.h"
#include "tests/support/test_failures.h"
#include "tests/support/test_support.h"

#ifndef _WIN32
#include "platform/posix/faults.h"
#endif

namespace engine5 {
namespace {

namespace fs = std::filesystem;
using testsupport::Failure;
using testsupport::failureOf;

struct Fixture {
    Fixture() {
        engine.destination.set(dir.path());
        engine.outputRenamed.connect(
            [](const char* path, void* self) {
                static_cast<Fixture*>(self)->renamed.push_back(path);
            },
            this);
    }
    testsupport::TempDir dir;
    Engine engine;
    std::vector<std::string> renamed;
};

TEST(FormatReader, GenericOperationsRefuse) {
    Engine engine;
    FormatReader reader(0, engine);
    stream::MemoryInput input(nullptr, 0);
    EXPECT_EQ(failureOf([&] { reader.scan(input); }),
              (Failure{"corvalt5::exception::UnsupportedFormat", "Unsupported format",
                       "attempt to call generic engine5::FormatReader::scan()"}));
    EXPECT_EQ(failureOf([&] { reader.decode(); }),
              (Failure{"corvalt5::exception::UnsupportedFormat", "Unsupported format",
                       "attempt to call generic engine5::FormatReader::decode()"}));
    EXPECT_EQ(failureOf([&] { reader.decodeStream(input); }),
              (Failure{"corvalt5::exception::UnsupportedFormat", "Unsupported format",
                       "attempt to call generic engine5::FormatReader::decodeStream()"}));
    EXPECT_EQ(failureOf([&] { reader.decodeFile(input); }),
              (Failure{"corvalt5::exception::UnsupportedFormat", "Unsupported format",
                       "attempt to call generic engine5::FormatReader::decodeFile()"}));
}

TEST(FormatReader, ConstructionStoresTheStartOffsetAndTheEndPosition) {
    Engine engine;
    FormatReader reader(12345, engine);
    EXPECT_EQ(engine.archiveInfo.read().startOffset.read(), 12345u);
    EXPECT_EQ(engine.endPosition.read(), 12346u);
}

// Each case: what exists at the destination first, the item names created one after the
// other as files, the paths they end up at (relative, "/" between components) and how many
// of them raised outputRenamed.
struct MappingCase {
    const char* description;
    std::vector<std::string> existingFolders;
    std::vector<std::string> existingFiles;
    std::vector<std::string> items;
    std::vector<std::string> expected;
    std::size_t renames;
    bool stripInvalid = true;
};

const MappingCase MAPPING_CASES[] = {
    {"an existing top-level folder is never written into",
     {"docs"},
     {},
     {"docs/a.txt", "docs/sub/b.txt"},
     {"docs_1/a.txt", "docs_1/sub/b.txt"},
     0},
    {"the next free number is taken", {"docs", "docs_1"}, {}, {"docs/a.txt"}, {"docs_2/a.txt"}, 0},
    {"a top-level folder made in this run is reused",
     {},
     {},
     {"new/a.txt", "new/b.txt"},
     {"new/a.txt", "new/b.txt"},
     0},
    {"two items with one top-level file name",
     {},
     {},
     {"same.txt", "same.txt"},
     {"same.txt", "same_1.txt"},
     1},
    {"an existing top-level file", {}, {"report.txt"}, {"report.txt"}, {"report_1.txt"}, 0},
    {"parent references are dropped",
     {},
     {},
     {"../../etc/passwd", "a/../../b.txt"},
     {"etc/passwd", "a/b.txt"},
     0},
    {"dot and empty components are dropped: the items land at the top, as other tools put them",
     {},
     {},
     {"./a.txt", "/b.txt", "c//d.txt", "e/./f.txt", "./g/./h.txt", "//i//x.txt", ".//j.txt"},
     {"a.txt", "b.txt", "c/d.txt", "e/f.txt", "g/h.txt", "i/x.txt", "j.txt"},
     0},
    {"a dropped first component does not hide an existing top-level name",
     {"docs"},
     {},
     {"./docs/a.txt", "/docs/b.txt"},
     {"docs_1/a.txt", "docs_1/b.txt"},
     0},
    {"a name of nothing but dots and separators is one empty component", {}, {}, {"./"}, {"_1"}, 0},
    {"backslashes separate like slashes", {}, {}, {"a\\b\\c.txt"}, {"a/b/c.txt"}, 0},
    {"invalid characters are stripped", {}, {}, {"a?b*.txt"}, {"ab.txt"}, 0},
    {"stripping happens before the top-level check",
     {"docs"},
     {},
     {"do?cs/a.txt"},
     {"docs_1/a.txt"},
     0},
    {"a colon addresses neither a drive nor a stream, even unstripped",
     {"docs"},
     {},
     {"C:evil.txt", "docs:hidden", "x/y:z.txt"},
     {"Cevil.txt", "docshidden", "x/yz.txt"},
     0,
     false},
    {"trailing dots and blanks go as Windows drops them; what is left of nothing is dropped",
     {},
     {},
     {"a./b.txt ", "c /d.", "q/.. /x.txt", "..../y.txt", "e. . /f", "CON. ", "g/..."},
     {"a/b.txt", "c/d", "q/x.txt", "y.txt", "e/f", "CON_1", "g"},
     0},
    {"control characters, NUL among them, are invalid characters",
     {},
     {},
     {std::string("x\0y.txt", 7),
      "t\x01\x1f"
      "ab.txt",
      "sub\x1b/c.txt"},
     {"xy.txt", "tab.txt", "sub/c.txt"},
     0},
    {"device names are taken names",
     {},
     {},
     {"CON", "sub/nul.txt", "COM1.log/inner.txt", "lpt1 .txt"},
     {"CON_1", "sub/nul_1.txt", "COM1_1.log/inner.txt", "lpt1 _1.txt"},
     0},
};

TEST(FormatReader, MapsItemNamesUnderTheDestination) {
    for (const MappingCase& c : MAPPING_CASES) {
        SCOPED_TRACE(c.description);
        Fixture f;
        f.engine.stripInvalidCharacters.set(c.stripInvalid);
        for (const std::string& folder : c.existingFolders)
            fs::create_directories(f.dir.native() / folder);
        for (const std::string& file : c.existingFiles)
            testsupport::writeFile(f.dir.native() / file, "old");
        FormatReader reader(0, f.engine);
        for (std::size_t i = 0; i < c.items.size(); ++i) {
            std::string path = reader.mapOutputPath(c.items[i]);
            stream::FileOutput output;
            reader.createOutputFile(output, path, 256);
            output.close();
            EXPECT_EQ(path, f.dir.path(c.expected[i])) << c.items[i];
            EXPECT_TRUE(fs::is_regular_file(f.dir.native() / c.expected[i])) << c.expected[i];
        }
        EXPECT_EQ(f.renamed.size(), c.renames);
        for (const std::string& file : c.existingFiles)
            EXPECT_EQ(testsupport::readFile(f.dir.native() / file), "old");
    }
}

// Windows 10 and later reserve COM and LPT with a superscript 1, 2 or 3 as well (U+00B9,
// U+00B2, U+00B3: UTF-8 C2 B9, C2 B2, C2 B3, as decoded names hold them).
TEST(FormatReader, SuperscriptDeviceNamesTakeTheNumberedVariant) {
    const struct {
        const char* item;
        const char* expected;  // below the destination
    } cases[] = {
        {"COM\xC2\xB9", "COM\xC2\xB9_1"},
        {"sub/lpt\xC2\xB2.txt", "sub\\lpt\xC2\xB2_1.txt"},
        {"COM\xC2\xB3.log/inner.txt", "COM\xC2\xB3_1.log\\inner.txt"},
        {"Lpt\xC2\xB9 .tar.gz", "Lpt\xC2\xB9 _1.tar.gz"},
    };
    Fixture f;
    FormatReader reader(0, f.engine);
    for (const auto& c : cases) {
        std::string path = reader.mapOutputPath(c.item);
        stream::FileOutput output;
        reader.createOutputFile(output, path, 256);
        output.close();
        EXPECT_EQ(path, f.dir.path() + "\\" + c.expected) << c.item;
        EXPECT_TRUE(io::Path::exists(path)) << c.expected;
    }
    EXPECT_TRUE(f.renamed.empty());
}

// Beyond the classic 259 units a path keeps every name: a deep tree lands as the archive
// lists it, and nothing is reported as renamed.
TEST(FormatReader, PathBeyondTheClassicLimitKeepsItsNames) {
    Fixture f;
    FormatReader reader(0, f.engine);
    std::string tree;
    for (int level = 0; level < 40; ++level) tree += "node_modules/";
    const std::string name = tree + "index.js";
    std::string path = reader.mapOutputPath(name);
    const std::string mapped = path;
    ASSERT_GT(mapped.size(), 500u);
    stream::FileOutput output;
    reader.createOutputFile(output, path, 256);
    output.close();
    EXPECT_EQ(path, mapped);
    EXPECT_EQ(path, f.dir.path(name));
    EXPECT_TRUE(f.renamed.empty());
    fs::path expected = f.dir.native();
    for (int level = 0; level < 40; ++level) expected /= "node_modules";
    EXPECT_TRUE(fs::is_regular_file(expected / "index.js"));
}

// A path past the limit of output paths loses the end of its name, never the folder or the
// extension, and the shortened path is reported before anything is made. The destination is
// a tree of folders that each fit one component, below a file where its first folder should
// be: no file system the tests run on holds a path that long, and nothing is made at all.
TEST(FormatReader, OverlongPathIsShortenedToTheLimitAndReported) {
    Fixture f;
    testsupport::writeFile(f.dir.native() / "blocker", "a file where a folder should be");
    std::string destination = f.dir.path("blocker");
    while (destination.size() + 250 + 200 < io::Path::MAX_OUTPUT_PATH)
        destination += "\\" + std::string(249, 'f');
    f.engine.destination.set(destination);
    FormatReader reader(0, f.engine);
    std::string path = reader.mapOutputPath(std::string(250, 'n') + ".txt");
    stream::FileOutput output;
    const testsupport::Failure failure =
        failureOf([&] { reader.createOutputFile(output, path, 1); });
    ASSERT_EQ(f.renamed.size(), 1u);
    const std::string& reported = f.renamed.front();
    EXPECT_EQ(failure, (Failure{"corvalt5::exception::Output", "Output",
                                "cannot create (directory) " + f.dir.path("blocker")}));
    EXPECT_EQ(reported.size(), io::Path::MAX_OUTPUT_PATH);
    EXPECT_EQ(reported, destination + "\\" +
                            std::string(io::Path::MAX_OUTPUT_PATH - destination.size() - 5, 'n') +
                            ".txt");
    EXPECT_EQ(std::vector<fs::path>(fs::directory_iterator(f.dir.native()), {}),
              std::vector<fs::path>{f.dir.native() / "blocker"});
}

// A name longer than one component may be is cut to that limit by the rule of paths too
// long (the extension kept), reported, and written there; a second name that is cut to the
// same takes a numbered variant within the limit. Names that fit keep every character.
TEST(FormatReader, ANameLongerThanAComponentIsShortenedAndWritten) {
    Fixture f;
    FormatReader reader(0, f.engine);
    const std::string longest(io::Path::MAX_NAME_COMPONENT - 4, 'n');
    const struct {
        std::string name;
        std::string written;  // under the destination
    } cases[] = {
        {"docs/" + std::string(296, 'n') + ".txt", "docs/" + longest + ".txt"},
        {"docs/" + std::string(300, 'n') + ".txt", "docs/" + longest.substr(2) + "_1.txt"},
        {"docs/" + longest + ".txt", "docs/" + longest.substr(2) + "_2.txt"},
        {"docs/" + longest.substr(1) + ".txt", "docs/" + longest.substr(1) + ".txt"},
    };
    std::vector<std::string> expectedRenames;
    for (const auto& c : cases) {
        stream::FileOutput output;
        std::string path = reader.mapOutputPath(c.name);
        reader.createOutputFile(output, path, 256);
        output.write(c.name.data(), c.name.size());
        output.close();
        EXPECT_EQ(path, f.dir.path(c.written));
        if (c.written != c.name) expectedRenames.push_back(path);
    }
    EXPECT_EQ(f.renamed, expectedRenames);
    for (const auto& c : cases)
        EXPECT_EQ(testsupport::readFile(f.dir.native() / "docs" / fs::path(c.written).filename()),
                  c.name);
}

// A folder is never shortened: a folder name longer than one component may be is refused
// with the message of a path that cannot be shortened, for a file below it and for the
// folder's own entry, before anything is made.
TEST(FormatReader, AFolderNameLongerThanAComponentIsRefusedBeforeAnythingIsMade) {
    Fixture f;
    FormatReader reader(0, f.engine);
    const std::string folder(io::Path::MAX_NAME_COMPONENT + 1, 'f');
    for (const std::string& name : {folder + "/a.txt", folder + "/", "docs/" + folder + "/"}) {
        SCOPED_TRACE(name);
        std::string path = reader.mapOutputPath(name);
        const std::string mapped = path;
        stream::FileOutput output;
        const Failure failure = failureOf([&] {
            if (name.back() == '/')
                reader.createOutputFolder(path, 256);
            else
                reader.createOutputFile(output, path, 256);
        });
        EXPECT_EQ(failure, (Failure{"io::Exception", "I/O", "cannot truncate " + mapped}));
    }
    EXPECT_TRUE(fs::is_empty(f.dir.native()));
    EXPECT_TRUE(f.renamed.empty());
}

TEST(FormatReader, DestinationWithAndWithoutTrailingBackslashGiveOnePath) {
    Fixture f;
    FormatReader reader(0, f.engine);
    const std::string withoutSeparator = reader.mapOutputPath("a/b.txt");
    f.engine.destination.set(f.dir.path() + "\\");
    FormatReader second(0, f.engine);
    EXPECT_EQ(second.mapOutputPath("a/b.txt"), withoutSeparator);
    EXPECT_EQ(withoutSeparator, f.dir.path("a/b.txt"));
}

TEST(FormatReader, FolderOverAnExistingFolderGetsANumberedName) {
    Fixture f;
    fs::create_directories(f.dir.native() / "top" / "inner");
    FormatReader reader(0, f.engine);
    std::string path = f.dir.path("top/inner");
    reader.createOutputFolder(path, 256);
    EXPECT_EQ(path, f.dir.path("top/inner_1"));
    EXPECT_TRUE(fs::is_directory(f.dir.native() / "top" / "inner_1"));
    EXPECT_EQ(f.renamed, std::vector<std::string>{path});
}

TEST(FormatReader, FolderEntryAfterItsFilesUsesTheFolderThisExtractionMade) {
    Fixture f;
    fs::create_directories(f.dir.native() / "existing");
    FormatReader reader(0, f.engine);
    // Files first, then their folders' own entries, as some tools write archives.
    for (const char* file : {"docs/sub/a.txt", "existing/b.txt"}) {
        stream::FileOutput output;
        std::string path = reader.mapOutputPath(file);
        reader.createOutputFile(output, path, 256);
        output.close();
    }
    for (const char* folder : {"docs", "docs/sub", "existing", "existing/new"}) {
        std::string path = reader.mapOutputPath(folder);
        reader.createOutputFolder(path, 256);
    }
    EXPECT_TRUE(f.renamed.empty());
    std::vector<std::string> made;
    for (const auto& entry : fs::recursive_directory_iterator(f.dir.native()))
        made.push_back(fs::relative(entry.path(), f.dir.native()).generic_string());
    std::sort(made.begin(), made.end());
    // The folder that existed before stays untouched: everything went into existing_1.
    EXPECT_EQ(made, (std::vector<std::string>{"docs", "docs/sub", "docs/sub/a.txt", "existing",
                                              "existing_1", "existing_1/b.txt", "existing_1/new"}));
}

TEST(FormatReader, FoldersInFoldersThisExtractionMadeNeverLandInATakenName) {
    Fixture f;
    FormatReader reader(0, f.engine);
    const auto folder = [&](const char* name) {
        std::string path = reader.mapOutputPath(name);
        reader.createOutputFolder(path, 256);
        return path;
    };
    const auto file = [&](const char* name) {
        stream::FileOutput output;
        std::string path = reader.mapOutputPath(name);
        reader.createOutputFile(output, path, 256);
        output.close();
    };
    folder("a");
    EXPECT_EQ(folder("a/b"), f.dir.path("a/b"));
    file("a/b/c.txt");
    file("a/d");
    // A folder named like a file of this extraction gets the next free name; a folder listed
    // again is the one made before.
    EXPECT_EQ(folder("a/d"), f.dir.path("a/d_1"));
    EXPECT_EQ(folder("a/b"), f.dir.path("a/b"));
    EXPECT_EQ(f.renamed, std::vector<std::string>{f.dir.path("a/d_1")});
    std::vector<std::string> made;
    for (const auto& entry : fs::recursive_directory_iterator(f.dir.native()))
        made.push_back(fs::relative(entry.path(), f.dir.native()).generic_string());
    std::sort(made.begin(), made.end());
    EXPECT_EQ(made, (std::vector<std::string>{"a", "a/b", "a/b/c.txt", "a/d", "a/d_1"}));
    EXPECT_TRUE(fs::is_regular_file(f.dir.native() / "a" / "d"));
}

// Two extractions into one folder at the same moment: each maps its names while neither has
// made anything yet, then they create in turn. The create call claims a top-level name, so
// the second one finds it taken and moves on to the next number, for a folder's files and
// for a folder entry alike, and its later items follow it there.
TEST(FormatReader, ATopLevelNameIsClaimedByCreatingIt) {
    Fixture f;
    FormatReader first(0, f.engine);
    FormatReader second(0, f.engine);
    const auto create = [](FormatReader& reader, std::string path, bool folder) {
        if (folder) {
            reader.createOutputFolder(path, 256);
        } else {
            stream::FileOutput output;
            reader.createOutputFile(output, path, 256);
            output.close();
        }
        return path;
    };
    const std::string firstFile = first.mapOutputPath("dir7/a.txt");
    const std::string secondFile = second.mapOutputPath("dir7/b.txt");
    EXPECT_EQ(secondFile, f.dir.path("dir7/b.txt")) << "nothing is made yet";
    EXPECT_EQ(create(first, firstFile, false), f.dir.path("dir7/a.txt"));
    EXPECT_EQ(create(second, secondFile, false), f.dir.path("dir7_1/b.txt"));
    EXPECT_EQ(create(second, second.mapOutputPath("dir7/c.txt"), false),
              f.dir.path("dir7_1/c.txt"));
    EXPECT_EQ(create(first, first.mapOutputPath("dir7/d.txt"), false), f.dir.path("dir7/d.txt"));

    const std::string firstFolder = first.mapOutputPath("top");
    const std::string secondFolder = second.mapOutputPath("top");
    EXPECT_EQ(create(first, firstFolder, true), f.dir.path("top"));
    EXPECT_EQ(create(second, secondFolder, true), f.dir.path("top_1"));
    EXPECT_EQ(create(second, second.mapOutputPath("top/x.txt"), false), f.dir.path("top_1/x.txt"));

    EXPECT_EQ(f.renamed,
              (std::vector<std::string>{f.dir.path("dir7_1/b.txt"), f.dir.path("top_1")}));
    std::vector<std::string> made;
    for (const auto& entry : fs::recursive_directory_iterator(f.dir.native()))
        made.push_back(fs::relative(entry.path(), f.dir.native()).generic_string());
    std::sort(made.begin(), made.end());
    EXPECT_EQ(made, (std::vector<std::string>{"dir7", "dir7/a.txt", "dir7/d.txt", "dir7_1",
                                              "dir7_1/b.txt", "dir7_1/c.txt", "top", "top_1",
                                              "top_1/x.txt"}));
}

// The first claim of a destination that is not there yet makes the destination, so the
// top-level folder is this extraction's own and its later items go into it.
TEST(FormatReader, TheFirstClaimMakesAMissingDestination) {
    Fixture f;
    f.engine.destination.set(f.dir.path("new/dest"));
    FormatReader reader(0, f.engine);
    for (const char* item : {"a/x.txt", "a/y.txt", "a/b/z.txt"}) {
        std::string path = reader.mapOutputPath(item);
        stream::FileOutput output;
        reader.createOutputFile(output, path, 256);
        output.close();
        EXPECT_EQ(path, f.dir.path(std::string("new/dest/") + item));
    }
    EXPECT_TRUE(f.renamed.empty());
}

// Folders and files as an archive lists them, where a folder meets a file of its name: the
// folder takes a numbered variant at whatever depth, and every later item beneath it follows
// it there, with or without an entry of the folder's own. Entries ending in "/" are folders.
TEST(FormatReader, AFolderThatMeetsAFileTakesANumberedVariantForEverythingBeneath) {
    struct Case {
        const char* description;
        std::vector<std::string> items;
        std::vector<std::string> tree;  // relative, "/" after a folder
    };
    const Case cases[] = {
        {"a folder entry after a file of its name",
         {"t/a", "t/a/", "t/a/b.txt", "t/a/c/", "t/a/c/d.txt"},
         {"t/", "t/a", "t/a_1/", "t/a_1/b.txt", "t/a_1/c/", "t/a_1/c/d.txt"}},
        {"no folder entries: the folder of later files meets the file",
         {"t/a", "t/a/b.txt", "t/a/c/d.txt"},
         {"t/", "t/a", "t/a_1/", "t/a_1/b.txt", "t/a_1/c/", "t/a_1/c/d.txt"}},
        {"a renamed folder in a renamed folder",
         {"t/a", "t/a/", "t/a/b", "t/a/b/", "t/a/b/c.txt", "t/a/b.txt"},
         {"t/", "t/a", "t/a_1/", "t/a_1/b", "t/a_1/b.txt", "t/a_1/b_1/", "t/a_1/b_1/c.txt"}},
        {"deep in the tree",
         {"t/u/v/w", "t/u/v/w/x/y.txt"},
         {"t/", "t/u/", "t/u/v/", "t/u/v/w", "t/u/v/w_1/", "t/u/v/w_1/x/", "t/u/v/w_1/x/y.txt"}},
        {"a folder listed again is the one it became",
         {"t/a", "t/a/", "t/a/", "t/a/b.txt"},
         {"t/", "t/a", "t/a_1/", "t/a_1/b.txt"}},
        {"at the top", {"a", "a/", "a/b.txt"}, {"a", "a_1/", "a_1/b.txt"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.description);
        Fixture f;
        FormatReader reader(0, f.engine);
        std::vector<std::pair<std::string, std::string>> written;  // item, path
        for (const std::string& item : c.items) {
            if (item.back() == '/') {
                std::string path = reader.mapOutputPath(item.substr(0, item.size() - 1));
                reader.createOutputFolder(path, 256);
            } else {
                std::string path = reader.mapOutputPath(item);
                stream::FileOutput output;
                reader.createOutputFile(output, path, 256);
                output.writeString(item);
                output.close();
                written.emplace_back(item, path);
            }
        }
        std::vector<std::string> tree;
        for (const auto& entry : fs::recursive_directory_iterator(f.dir.native()))
            tree.push_back(fs::relative(entry.path(), f.dir.native()).generic_string() +
                           (entry.is_directory() ? "/" : ""));
        std::sort(tree.begin(), tree.end());
        EXPECT_EQ(tree, c.tree);
        // Every file keeps what was written to it: none was replaced by a later item.
        for (auto [item, path] : written) {
            std::replace(path.begin(), path.end(), '\\', '/');
            EXPECT_EQ(testsupport::readFile(f.dir.native() /
                                            fs::u8path(path.substr(f.dir.path().size() + 1))),
                      item);
        }
    }
}

TEST(FormatReader, MissingParentThatCannotBeMadeFailsAtOnce) {
    Fixture f;
    testsupport::writeFile(f.dir.native() / "blocker", "a file where a folder should be");
    FormatReader reader(0, f.engine);
    std::string path = f.dir.path("blocker/x/y.txt");
    stream::FileOutput output;
    const Failure failure = failureOf([&] { reader.createOutputFile(output, path, 256); });
    EXPECT_EQ(failure, (Failure{"corvalt5::exception::Output", "Output",
                                "cannot create (directory) " + f.dir.path("blocker")}));
    // The system's reason travels with it, for the user's message box.
    EXPECT_EQ(failure.systemError, ERROR_ALREADY_EXISTS);
}

TEST(FormatReader, FileThatCannotBeCreatedFailsAfterAllAttempts) {
    Fixture f;
    f.engine.stripInvalidCharacters.set(false);
    // A name that the existence test does not find but that cannot be created: on Windows an
    // invalid character, elsewhere a folder that refuses every new file.
#ifdef _WIN32
    std::string path = f.dir.path("bad<name>.txt");
#else
    standin::denyWritesUnder(f.dir.path());
    std::string path = f.dir.path("refused.txt");
#endif
    FormatReader reader(0, f.engine);
    stream::FileOutput output;
    EXPECT_EQ(
        failureOf([&] { reader.createOutputFile(output, path, 256); }),
        (Failure{"corvalt5::exception::Output", "Output",
                 "cannot create an output file in engine5::FormatReader::createOutputFile()"}));
#ifndef _WIN32
    standin::clearFaults();
#endif
    EXPECT_TRUE(f.renamed.empty());
}

// A link in the destination has its name, whether the existence test sees through it or not:
// the file takes the next free numbered variant and nothing is written where a link points.
TEST(FormatReader, LinksInTheDestinationAreTakenNamesNeverWrittenThrough) {
    struct Case {
        const char* description;
        std::vector<std::string> linksToNowhere;  // in the destination, two levels up
        std::vector<std::string> existingFiles;
        std::string item;
        std::string expected;
    };
    const Case cases[] = {
        {"a link at the name", {"a.txt"}, {}, "a.txt", "a_1.txt"},
        {"links at the name and its first variant", {"a.txt", "a_1.txt"}, {}, "a.txt", "a_2.txt"},
        // The existing file sends the item to a_1.txt before anything is created; creation
        // finds that name taken and numbers from it.
        {"a link at the variant an existing file leads to",
         {"a_1.txt"},
         {"a.txt"},
         "a.txt",
         "a_1_1.txt"},
        {"a link at a name without extension", {"README"}, {}, "README", "README_1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.description);
        Fixture f;
        // The destination two levels below the temporary folder; every link points at a name
        // in the temporary folder itself, where nothing may appear.
        const fs::path destination = f.dir.native() / "one" / "dest";
        fs::create_directories(destination);
        f.engine.destination.set(testsupport::systemPath(destination));
        for (const std::string& link : c.linksToNowhere)
            testsupport::makeSymlink("../../escaped-" + link, destination / link);
        for (const std::string& file : c.existingFiles)
            testsupport::writeFile(destination / file, "old");

        FormatReader reader(0, f.engine);
        std::string path = reader.mapOutputPath(c.item);
        stream::FileOutput output;
        reader.createOutputFile(output, path, 256);
        output.writeString("new");
        output.close();

        EXPECT_EQ(path, testsupport::systemPath(destination / c.expected));
        EXPECT_EQ(testsupport::readFile(destination / c.expected), "new");
        // Each preparation that changed the name said so; the last one names the file.
        ASSERT_FALSE(f.renamed.empty());
        EXPECT_EQ(f.renamed.back(), path);
        for (const std::string& link : c.linksToNowhere)
            EXPECT_FALSE(fs::exists(f.dir.native() / ("escaped-" + link))) << link;
        for (const std::string& file : c.existingFiles)
            EXPECT_EQ(testsupport::readFile(destination / file), "old");
    }
}

// A name of 65,535 bytes, as 32,765 folders and a file, is too long for the path limit, and
// the folder part cannot be shortened. A 16-bit length would cut its full path back to the
// destination itself, which exists: the name must fail before any call sees it.
TEST(FormatReader, ANameTooLongForEveryCallFailsBeforeCreatingAnything) {
    Fixture f;
    std::string name;
    for (int level = 0; level < 32765; ++level) name += "d/";
    name += "f.txt";
    ASSERT_EQ(name.size(), 65535u);
    FormatReader reader(0, f.engine);
    std::string path = reader.mapOutputPath(name);
    const std::string mapped = path;
    stream::FileOutput output;
    const Failure failure = failureOf([&] { reader.createOutputFile(output, path, 256); });
    EXPECT_EQ(failure.kind, "I/O") << failure.type;
    EXPECT_TRUE(failure.message == "cannot truncate " + mapped) << failure.message.substr(0, 300);
    EXPECT_TRUE(fs::is_empty(f.dir.native()));
    EXPECT_TRUE(f.renamed.empty());
}

}  // namespace
}  // namespace engine5
