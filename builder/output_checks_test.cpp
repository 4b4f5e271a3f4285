// mksfx's care with the files it is named: outputs it must not write (a link, a folder, a
// device, the input, a missing folder) are refused before the input is archived and leave
// everything as it was; a bad stub or icon is found before the input too; a file in the way
// of the temporary name is left alone.
#include "builder/output_checks.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "builder/sfx_builder.h"
#include "tests/support/test_support.h"

namespace builder {
namespace {

namespace fs = std::filesystem;
using testsupport::readFile;
using testsupport::writeFile;

// The default options name an input that cannot be archived. Any other message than the one about
// its bad name therefore shows that a check came before the input was packed.
class OutputChecks : public testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(dir.native() / "in");
        writeFile(dir.native() / "in" / "readme.txt", "read me\n");
        // A name the archive writer refuses: if it is reported, the input was taken first.
        fs::create_directories(dir.native() / "bad");
        writeFile(dir.native() / "bad" / "a:b.txt", "x");
        writeFile(dir.native() / "victim.txt", "must stay");
        options.input = (dir.native() / "bad").string();
        options.output = (dir.native() / "out.exe").string();
    }

    // Answers the message of the refusal, or "built" when there was none, so one comparison covers
    // both outcomes. Exceptions other than BuildError are not caught and fail the test.
    std::string refusal(const BuildOptions& changed) {
        try {
            buildSelfExtractor(changed, ZIPSFX_PE_FIXTURE);
        } catch (const BuildError& error) {
            return error.what();
        }
        return "built";
    }

    fs::path path(const char* name) const { return dir.native() / name; }

    testsupport::TempDir dir;
    BuildOptions options;
};

// Builds each kind of forbidden output, expects the matching refusal, and then looks at the folder
// again to see that nothing was followed, replaced or left behind.
TEST_F(OutputChecks, OutputsThatMustNotBeWrittenAreRefusedFirst) {
    fs::create_symlink(path("victim.txt"), path("link.exe"));
    // The target of this link does not exist. A check that followed links would take the name for
    // a new file and create nowhere.exe through it.
    fs::create_symlink(path("nowhere.exe"), path("dangling.exe"));
    fs::create_directories(path("folder.exe"));
    const struct {
        const char* description;
        std::string output;
        const char* message;
    } cases[] = {
        {"a link to a file", path("link.exe").string(),
         " is a link; mksfx does not write through links: name the file itself"},
        {"a link to nothing", path("dangling.exe").string(),
         " is a link; mksfx does not write through links"},
        {"a folder", path("folder.exe").string(), " is a folder; name the executable to write"},
        {"a device", "/dev/null",
         " is not a regular file (a device?); name a new file or an executable to replace"},
        {"in a missing folder", (path("nowhere") / "out.exe").string(),
         " does not exist; create it first"},
    };
    for (const auto& c : cases) {
        BuildOptions changed = options;
        changed.output = c.output;
        const std::string message = refusal(changed);
        // Searching backwards from position 0 can match only at the start, so this asks whether
        // the message begins with the output's name.
        EXPECT_EQ(message.rfind(c.output, 0), 0u) << c.description << ": " << message;
        EXPECT_NE(message.find(c.message), std::string::npos) << c.description << ": " << message;
    }
    EXPECT_EQ(readFile(path("victim.txt")), "must stay");
    EXPECT_TRUE(fs::is_symlink(path("link.exe")));
    // Asked without following links, so even a new link at that name would be noticed.
    EXPECT_FALSE(fs::exists(fs::symlink_status(path("nowhere.exe"))));
    EXPECT_TRUE(fs::is_empty(path("folder.exe")));
    // A refusal has to come before the temporary file is created, so none may remain in the
    // folder.
    for (const auto& entry : fs::directory_iterator(dir.native()))
        EXPECT_EQ(entry.path().string().find(".mksfx-tmp"), std::string::npos) << entry.path();
}

// The file is no valid ZIP, yet the message is about the output being the input: the names are
// compared before the content is judged. The file must keep its bytes.
TEST_F(OutputChecks, TheInputIsNotTheOutput) {
    const fs::path zip = path("in.zip");
    writeFile(zip, "whatever it holds");
    options.input = zip.string();
    options.output = zip.string();
    EXPECT_EQ(refusal(options), zip.string() + " is the input; name another output file");
    EXPECT_EQ(readFile(zip), "whatever it holds");
}

TEST_F(OutputChecks, StubAndIconAreReadBeforeTheInput) {
    writeFile(path("plain.txt"), "no executable, no icon");
    BuildOptions badStub = options;
    badStub.stub = path("plain.txt").string();
    EXPECT_EQ(refusal(badStub).rfind(path("plain.txt").string() + ":", 0), 0u) << refusal(badStub);
    BuildOptions badIcon = options;
    badIcon.icon = path("plain.txt").string();
    EXPECT_EQ(refusal(badIcon).rfind(path("plain.txt").string() + ":", 0), 0u) << refusal(badIcon);
    // And with a good stub and icon, the input's bad name is what stops the build.
    EXPECT_NE(refusal(options).find("a:b.txt"), std::string::npos) << refusal(options);
}

// The first two inputs are refused for what they are in the file system. The third is a regular
// file, so it passes that check and is refused only once its content has been searched for an end
// record.
TEST_F(OutputChecks, InputsThatAreNeitherZipNorFolder) {
    writeFile(path("notes.txt"), "just some bytes, no end record");
    const struct {
        std::string input;
        std::string message;
    } cases[] = {
        {path("missing").string(), path("missing").string() + ": no such file or folder"},
        {"/dev/null", "/dev/null is not a ZIP archive or a folder"},
        {path("notes.txt").string(),
         path("notes.txt").string() + " is not a ZIP archive or a folder (no ZIP end record)"},
    };
    for (const auto& c : cases) {
        options.input = c.input;
        // The expected text has to open the message; more may follow it.
        EXPECT_EQ(refusal(options).rfind(c.message, 0), 0u) << refusal(options);
        // Checked in each round, so an output left by one input is not blamed on another.
        EXPECT_FALSE(fs::exists(options.output));
    }
}

// With the first temporary name taken, the build has to move on to the one ending in 1. That file
// is gone afterwards because it was renamed over the older build, while the file in the way keeps
// its content.
TEST_F(OutputChecks, AFileInTheWayOfTheTemporaryNameIsLeftAlone) {
    options.input = path("in").string();
    writeFile(options.output + ".mksfx-tmp", "someone else's");
    writeFile(options.output, "an older build");
    buildSelfExtractor(options, ZIPSFX_PE_FIXTURE);
    EXPECT_EQ(readFile(options.output + ".mksfx-tmp"), "someone else's");
    EXPECT_FALSE(fs::exists(options.output + ".mksfx-tmp1"));
    // The older build held plain text, so the two letters that open a Windows executable show that
    // it was replaced.
    EXPECT_EQ(readFile(options.output).substr(0, 2), "MZ");
}

// The temporary file is cut where the archive ends and renamed over an older output; one that
// is never committed goes with its object, and the target stays as it was.
TEST_F(OutputChecks, TheTemporaryFileReplacesTheTargetOnlyWhenCommitted) {
    writeFile(options.output, "an older build");
    {
        TemporaryOutput abandoned(options.output);
        abandoned.write("unfinished", 10);
        abandoned.close();
        EXPECT_TRUE(fs::exists(abandoned.path()));
    }
    EXPECT_FALSE(fs::exists(options.output + ".mksfx-tmp"));
    EXPECT_EQ(readFile(options.output), "an older build");

    TemporaryOutput temporary(options.output);
    temporary.write("archive and more", 16);
    temporary.shorten(7);
    temporary.close();
    temporary.commit();
    EXPECT_EQ(readFile(options.output), "archive");
    EXPECT_FALSE(fs::exists(options.output + ".mksfx-tmp"));
}

// Only 1 takes the singular; 0 takes the plural like any larger count.
TEST(Counted, SingularAndPlural) {
    EXPECT_EQ(counted(0, "file", "files"), "0 files");
    EXPECT_EQ(counted(1, "file", "files"), "1 file");
    EXPECT_EQ(counted(2, "entry", "entries"), "2 entries");
}

}  // namespace
}  // namespace builder
