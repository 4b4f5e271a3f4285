// Building self-extracting archives on the host with a small stub made by the cross tool chain:
// the layout of the output, the resources the options set, reuse of a built archive as the
// stub, the refusals that must leave nothing behind, and the test pass that refuses every
// archive the stub could not extract.
#include "builder/sfx_builder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "app/archive_marker.h"
#include "builder/bytes.h"
#include "builder/pe_image.h"
#include "readers/test_zip_builder.h"
#include "tests/support/test_support.h"

namespace builder {
namespace {

namespace fs = std::filesystem;
using testsupport::readFile;
using testsupport::TempDir;
using testsupport::writeFile;

class SfxBuilder : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(dir.native() / "in" / "docs" / "empty");
        writeFile(dir.native() / "in" / "readme.txt", "read me\n");
        writeFile(dir.native() / "in" / "docs" / "zero.bin", "");
        options.input = (dir.native() / "in").string();
        options.output = (dir.native() / "out.exe").string();
    }

    BuildResult build() { return buildSelfExtractor(options, ZIPSFX_PE_FIXTURE); }
    std::string output() const { return readFile(options.output); }
    ResourceTable resourcesOf(const std::string& file) const { return PeImage(readFile(file)).resources(); }

    TempDir dir;
    BuildOptions options;
};

TEST_F(SfxBuilder, StubPaddingMarkerArchive) {
    BuildResult result = build();
    std::string file = output();
    ASSERT_GT(result.archiveOffset, 32u);
    uint64_t markerAt = result.archiveOffset - app::ARCHIVE_MARKER_SIZE;
    EXPECT_EQ(markerAt % 512, 0u);
    EXPECT_TRUE(app::isArchiveMarker(reinterpret_cast<const unsigned char*>(file.data() + markerAt)));
    // Between the stub's image and the marker there are only zeros.
    std::string image = PeImage(file).bytes();
    ASSERT_LE(image.size(), markerAt);
    EXPECT_EQ(file.substr(image.size(), markerAt - image.size()), std::string(markerAt - image.size(), '\0'));
    EXPECT_EQ(file.substr(result.archiveOffset, 4), std::string("PK\x03\x04", 4));
    EXPECT_EQ(result.entries, 4u);  // docs/, docs/empty/, docs/zero.bin, readme.txt
    EXPECT_FALSE(fs::exists(options.output + ".mksfx-tmp"));
}

TEST_F(SfxBuilder, InfoZipReadsTheAppendedArchive) {
    if (std::system("command -v unzip >/dev/null 2>&1") != 0) GTEST_SKIP() << "unzip is not installed";
    build();
    std::string command = "unzip -qq -d '" + (dir.native() / "x").string() + "' '" + options.output + "' 2>/dev/null";
    // unzip warns about the bytes before the archive (exit 1) but extracts everything.
    int status = std::system(command.c_str());
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) <= 1) << status;
    EXPECT_EQ(readFile(dir.native() / "x" / "readme.txt"), "read me\n");
    EXPECT_TRUE(fs::is_directory(dir.native() / "x" / "docs" / "empty"));
}

TEST_F(SfxBuilder, OptionsSetTheResources) {
    options.run = "setup.exe /S";
    options.destination = Destination{DestinationType::Path, "C:\\Tools"};
    options.noConfirm = true;
    build();
    ResourceTable table = resourcesOf(options.output);
    EXPECT_EQ(table.find(RT_RCDATA_TYPE, "RUN")->data, std::string("setup.exe /S\0", 13));
    EXPECT_EQ(table.find(RT_RCDATA_TYPE, "DESTINATION")->data, std::string("\x04" "C:\\Tools\0", 10));
    EXPECT_EQ(table.find(RT_DIALOG_TYPE, "CONFIRMATION"), nullptr);
}

TEST_F(SfxBuilder, ABuiltArchiveServesAsTheNextStub) {
    options.run = "first.exe";
    build();
    std::string firstOutput = options.output;
    BuildOptions second = options;
    second.run.reset();
    second.stub = firstOutput;
    second.destination = Destination{DestinationType::Temp, ""};
    second.output = (dir.native() / "second.exe").string();
    buildSelfExtractor(second, "");

    ResourceTable original = resourcesOf(ZIPSFX_PE_FIXTURE);
    ResourceTable twice = resourcesOf(second.output);
    EXPECT_EQ(twice.find(RT_RCDATA_TYPE, "RUN")->data, std::string("first.exe\0", 10));
    EXPECT_EQ(twice.find(RT_RCDATA_TYPE, "DESTINATION")->data, "\x03");
    EXPECT_EQ(twice.find(RT_RCDATA_TYPE, "KEEP")->data, original.find(RT_RCDATA_TYPE, "KEEP")->data);
    EXPECT_EQ(twice.find(RT_DIALOG_TYPE, "CONFIRMATION")->data,
              original.find(RT_DIALOG_TYPE, "CONFIRMATION")->data);
    // Only one archive: the first output's archive was dropped with the rest of its overlay.
    std::string file = readFile(second.output);
    EXPECT_EQ(file.find("PK\x05\x06"), file.rfind("PK\x05\x06"));
}

TEST_F(SfxBuilder, ZipFileIsTakenAsItIs) {
    if (std::system("command -v zip >/dev/null 2>&1") != 0) GTEST_SKIP() << "zip is not installed";
    std::string zip = (dir.native() / "made-by-info-zip.zip").string();
    std::string command = "cd '" + options.input + "' && zip -qr '" + zip + "' .";
    ASSERT_EQ(std::system(command.c_str()), 0);
    options.input = zip;
    BuildResult result = build();
    EXPECT_EQ(output().substr(result.archiveOffset), readFile(zip));
}

TEST_F(SfxBuilder, RefusalsLeaveNothingBehind) {
    writeFile(dir.native() / "plain.exe", "MZ but nothing more");
    writeFile(dir.native() / "not-a-zip.zip", "just some bytes, no end record");
    fs::create_directories(dir.native() / "long");
    std::string tooLong(250, 'n');
    fs::create_directories(dir.native() / "long" / tooLong);
    writeFile(dir.native() / "long" / tooLong / std::string(20, 'f'), "x");

    const struct {
        const char* description;
        void (*change)(BuildOptions&, const fs::path&);
        std::string expectedStart;  // the message begins with the file it names
    } cases[] = {
        {"missing input", [](BuildOptions& o, const fs::path& d) { o.input = (d / "missing").string(); }, "missing"},
        {"stub that is not an executable",
         [](BuildOptions& o, const fs::path& d) { o.stub = (d / "plain.exe").string(); }, "plain.exe"},
        {"missing stub", [](BuildOptions& o, const fs::path& d) { o.stub = (d / "none.exe").string(); }, "none.exe"},
        {"input that is no archive",
         [](BuildOptions& o, const fs::path& d) { o.input = (d / "not-a-zip.zip").string(); }, "not-a-zip.zip: the archive does not list"},
        {"output folder missing",
         [](BuildOptions& o, const fs::path& d) { o.output = (d / "nowhere" / "out.exe").string(); }, "nowhere/out.exe: cannot create"},
        {"a name too long", [](BuildOptions& o, const fs::path& d) { o.input = (d / "long").string(); }, "too long"},
        {"icon that is no icon",
         [](BuildOptions& o, const fs::path& d) { o.icon = (d / "plain.exe").string(); }, "plain.exe"},
    };
    for (const auto& c : cases) {
        BuildOptions changed = options;
        c.change(changed, dir.native());
        try {
            buildSelfExtractor(changed, ZIPSFX_PE_FIXTURE);
            ADD_FAILURE() << c.description << ": built";
        } catch (const BuildError& error) {
            std::string message = error.what();
            EXPECT_NE(message.find(c.expectedStart), std::string::npos) << c.description << ": " << message;
            EXPECT_EQ(message.find('\n'), std::string::npos) << c.description;
        }
        EXPECT_FALSE(fs::exists(changed.output)) << c.description;
        EXPECT_FALSE(fs::exists(changed.output + ".mksfx-tmp")) << c.description;
    }
}

TEST_F(SfxBuilder, StubWithoutResourcesIsRefused) {
    std::string bare = ZIPSFX_BARE_FIXTURE;
    options.stub = bare;
    try {
        build();
        FAIL() << "built";
    } catch (const BuildError& error) {
        EXPECT_EQ(std::string(error.what()), bare + ": the stub has no resources (not a zipsfx stub)");
    }
}

// Archives made field by field that the stub's engine refuses or would extract only in part.
// Each is refused with the stub's own message and, where one entry is at fault, its name.
TEST_F(SfxBuilder, ArchivesTheStubCannotExtractAreRefused) {
    using testzip::Entry;
    const Entry first("first.txt", "the first file\n");
    auto withMethod = [](Entry entry, std::uint16_t method) {
        entry.method = method;
        return entry;
    };
    Entry localMethod("local.bin", "stored here, method 9 in the local header");
    localMethod.localMethod = 9;
    Entry badCrc("wrong.txt", "these bytes do not match the CRC");
    badCrc.crc = 0x12345678;
    testzip::Options multiDisk;
    multiDisk.diskNumber = 1;
    testzip::Options claimsMore;
    claimsMore.totalEntries = 3;
    // The end record's directory size (12 bytes into it) says 0: the stub extracts nothing.
    std::string emptyDirectory = testzip::build({first, Entry("second.txt", "2")});
    emptyDirectory.replace(emptyDirectory.size() - 22 + 12, 4, std::string(4, '\0'));

    const std::string unsupported = "Unsupported method exception: unsupported compression method in zip reader.";
    const struct {
        const char* description;
        std::string archive;
        std::string expected;  // the message after the input's name
    } cases[] = {
        {"method 7", testzip::build({first, withMethod(Entry("seven.bin", "x"), 7)}),
         "the stub cannot extract \"seven.bin\": " + unsupported},
        {"method 9", testzip::build({withMethod(Entry("nine.bin", "x"), 9), first}),
         "the stub cannot extract \"nine.bin\": " + unsupported},
        {"encrypted", testzip::build({first, Entry("secret.txt", "x", 0, 0x0001)}),
         "the stub cannot extract \"secret.txt\": " + unsupported},
        {"version 6.3 needed", testzip::build({first, Entry("new.txt", "x", 0, 0, 63)}),
         "the stub cannot extract \"new.txt\": " + unsupported},
        {"unsupported local method", testzip::build({first, localMethod}),
         "the stub cannot extract \"local.bin\": Unsupported method exception: zip reader encountered a file "
         "with an unsupported compression method."},
        {"bad CRC in the last entry", testzip::build({first, Entry("docs/", ""), badCrc}),
         "the stub cannot extract \"wrong.txt\": Bad data exception: CRC mismatch in zip reader; data is invalid."},
        {"multi-disk", testzip::build({first}, multiDisk),
         "the stub cannot extract the archive: Unsupported format exception: expansion of segmented multi-part "
         "archives not supported by zip reader."},
        {"end record claims more entries", testzip::build({first}, claimsMore), "the archive does not list: "},
        {"directory of size 0", emptyDirectory, "the stub would extract 0 of the 2 entries the archive lists"},
        {"control characters in the name", testzip::build({withMethod(Entry("bad\nname\r.bin", "x"), 7)}),
         "the stub cannot extract \"bad?name?.bin\": " + unsupported},
    };
    for (const auto& c : cases) {
        const std::string input = (dir.native() / "refused.zip").string();
        writeFile(input, c.archive);
        options.input = input;
        try {
            build();
            ADD_FAILURE() << c.description << ": built";
        } catch (const BuildError& error) {
            const std::string message = error.what();
            EXPECT_EQ(message.substr(0, input.size() + 2 + c.expected.size()), input + ": " + c.expected)
                << c.description;
            EXPECT_EQ(message.find_first_of("\r\n"), std::string::npos) << c.description;
        }
        EXPECT_FALSE(fs::exists(options.output)) << c.description;
        EXPECT_FALSE(fs::exists(options.output + ".mksfx-tmp")) << c.description;
    }
}

// The check extracts in a test pass: every method the stub reads is decoded and nothing is
// written, neither where the stub would extract (the current folder) nor beside the output.
TEST_F(SfxBuilder, TheTestPassAcceptsAGoodArchiveAndWritesNothing) {
    using testzip::Entry;
    const std::string unique = "mksfx-test-pass-" + dir.native().filename().string();
    Entry described(unique + "-deflated.txt", "deflated, sizes behind the data", 8, 0x0008);
    writeFile(dir.native() / "good.zip",
              testzip::build({Entry(unique + "/", ""), Entry(unique + "/stored.txt", "stored"), described,
                              Entry(unique + "-empty.bin", "")}));
    options.input = (dir.native() / "good.zip").string();

    const fs::path before = fs::current_path();
    fs::current_path(dir.native());
    BuildResult result;
    try {
        result = build();
    } catch (...) {
        fs::current_path(before);
        throw;
    }
    fs::current_path(before);

    EXPECT_EQ(result.entries, 4u);
    EXPECT_EQ(output().substr(result.archiveOffset), readFile(dir.native() / "good.zip"));
    std::vector<std::string> present;
    for (const auto& item : fs::directory_iterator(dir.native())) present.push_back(item.path().filename().string());
    std::sort(present.begin(), present.end());
    EXPECT_EQ(present, (std::vector<std::string>{"good.zip", "in", "out.exe"}));
}

}  // namespace
}  // namespace builder
