// The record of what an extraction wrote, kept through the real engine and ZIP reader over a
// marked file: names that the conflict rules changed (an existing file, an existing folder, a
// path cut to the length limit), folders that are not files, and lookups by either slash and
// any letter case.
#include "app/extracted_files.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "app/extraction_run.h"
#include "app/progress_window.h"
#include "engine/engine.h"
#include "readers/format_readers.h"
#include "tests/support/test_marker.h"
#include "tests/support/test_support.h"
#include "tests/support/test_zip_builder.h"

namespace {

namespace fs = std::filesystem;

const std::string& MARKER = testsupport::ARCHIVE_MARKER;

class ExtractedFilesRun : public testing::Test {
protected:
    void SetUp() override {
        app::cancelRequested.set(false);
        fs::create_directory(dir.native() / "out");
        destination = dir.path("out");
    }

    // Extracts `entries` into out\ looking for `names`, and answers what the run recorded.
    const app::ExtractedFiles& extract(const std::vector<testzip::Entry>& entries,
                                       const std::vector<std::string>& names) {
        testsupport::writeFile(dir.native() / "marked.exe",
                               std::string(512, '\xCC') + MARKER + testzip::build(entries));
        executable = dir.path("marked.exe");
        run = std::make_unique<app::ExtractionRun>(engine, executable, true, destination);
        run->extractedFiles().lookFor(names);
        run->run();
        return run->extractedFiles();
    }

    std::string out(const std::string& relative) const { return destination + "\\" + relative; }

    testsupport::TempDir dir;
    std::string destination;
    std::string executable;
    engine5::Engine engine{engine5::createFormatReader};
    std::unique_ptr<app::ExtractionRun> run;
};

TEST_F(ExtractedFilesRun, NamesLeadToThePathsTheFilesWereWrittenTo) {
    // Taken before the run: the archive's copies get numbered names beside them.
    testsupport::writeFile(dir.native() / "out" / "setup.exe", "was here before");
    fs::create_directory(dir.native() / "out" / "bin");
    struct Lookup {
        const char* name;
        std::optional<std::string> path;
    };
    const Lookup lookups[] = {
        {"setup.exe", out("setup_1.exe")},
        {"bin/tool.exe", out("bin_1\\tool.exe")},
        {"BIN\\Tool.EXE", out("bin_1\\tool.exe")},
        {"./bin//tool.exe", out("bin_1\\tool.exe")},
        {"readme.txt", out("readme.txt")},
        {u8"INSTÄLL MÉ.EXE", out(u8"Inställ Mé.exe")},
        {"docs", std::nullopt},
        {"docs/", std::nullopt},
        {"tool.exe", std::nullopt},
        {"missing.exe", std::nullopt},
        {"readme.txt.exe", std::nullopt},
    };
    std::vector<std::string> names;
    for (const Lookup& lookup : lookups) names.push_back(lookup.name);
    // "./" as bsdtar writes names: the file is setup.exe, and so is its name.
    const app::ExtractedFiles& written = extract(
        {testzip::Entry("./setup.exe", "archive's setup"), testzip::Entry("bin/tool.exe", "tool"),
         testzip::Entry("docs/", ""), testzip::Entry("readme.txt", "read me"),
         testzip::Entry(u8"Inställ Mé.exe", "install", 0, 0x0800)},
        names);

    for (const Lookup& lookup : lookups)
        EXPECT_EQ(written.pathOf(lookup.name), lookup.path) << lookup.name;
    EXPECT_EQ(testsupport::readFile(dir.native() / "out" / "setup_1.exe"), "archive's setup");
    EXPECT_EQ(testsupport::readFile(dir.native() / "out" / "setup.exe"), "was here before");
}

// A path beyond the classic 259 units is not cut: the program is found under the name
// the archive gave it, in the folders it gave (a renamed one is followed like bin_1 above).
TEST_F(ExtractedFilesRun, NameBeyondTheClassicLimitIsFoundUnderItsWholePath) {
    const std::string longName = std::string(150, 'f') + "/" + std::string(150, 'n') + ".exe";
    const app::ExtractedFiles& written = extract({testzip::Entry(longName, "long")}, {longName});
    const std::optional<std::string> path = written.pathOf(longName);
    ASSERT_TRUE(path.has_value());
    EXPECT_EQ(*path, out(std::string(150, 'f') + "\\" + std::string(150, 'n') + ".exe"));
    EXPECT_GT(path->size(), 300u);
    EXPECT_EQ(testsupport::readFile(dir.native() / "out" / std::string(150, 'f') /
                                    (std::string(150, 'n') + ".exe")),
              "long");
}

TEST_F(ExtractedFilesRun, FirstOfTwoEntriesOfOneNameIsTheOneFound) {
    const app::ExtractedFiles& written = extract(
        {testzip::Entry("a/x.exe", "first"), testzip::Entry("a/x.exe", "second")}, {"a/x.exe"});
    const std::optional<std::string> path = written.pathOf("a/x.exe");
    ASSERT_TRUE(path.has_value());
    EXPECT_EQ(*path, out("a\\x.exe"));
    EXPECT_EQ(testsupport::readFile(dir.native() / "out" / "a" / "x.exe"), "first");
    EXPECT_EQ(testsupport::readFile(dir.native() / "out" / "a" / "x_1.exe"), "second");
}

}  // namespace
