// Building self-extracting archives on the host with a small stub made by the cross tool chain:
// the layout of the output, the resources the options set, reuse of a built archive as the
// stub, the refusals that must leave nothing behind, and the test pass that refuses every
// archive the stub could not extract.
#include "builder/sfx_builder.h"

#include <gtest/gtest.h>

#include "platform/resource_layout.h"

#include <algorithm>

#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "app/archive_marker.h"
#include "app/extraction_run.h"
#include "builder/archive_sink.h"
#include "builder/bytes.h"
#include "builder/dialog_template.h"
#include "builder/output_checks.h"
#include "builder/pe_image.h"
#include "engine/engine.h"
#include "platform/posix/faults.h"
#include "readers/format_readers.h"
#include "tests/support/test_bit_writer.h"
#include "tests/support/test_failures.h"
#include "tests/support/test_lzma_streams.h"
#include "tests/support/test_support.h"
#include "tests/support/test_zip_builder.h"
#include "tests/support/test_zip_tools.h"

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
    ResourceTable resourcesOf(const std::string& file) const {
        return PeImage(readFile(file)).resources();
    }

    TempDir dir;
    BuildOptions options;
};

TEST_F(SfxBuilder, StubPaddingMarkerArchive) {
    BuildResult result = build();
    std::string file = output();
    ASSERT_GT(result.archiveOffset, 32u);
    std::uint64_t markerAt = result.archiveOffset - app::ARCHIVE_MARKER_SIZE;
    EXPECT_EQ(markerAt % 512, 0u);
    EXPECT_TRUE(
        app::isArchiveMarker(reinterpret_cast<const unsigned char*>(file.data() + markerAt)));
    // Between the stub's image and the marker there are only zeros.
    std::string image = PeImage(file).bytes();
    ASSERT_LE(image.size(), markerAt);
    EXPECT_EQ(file.substr(image.size(), markerAt - image.size()),
              std::string(markerAt - image.size(), '\0'));
    EXPECT_EQ(file.substr(result.archiveOffset, 4), std::string("PK\x03\x04", 4));
    EXPECT_EQ(result.entries, 4u);  // docs/, docs/empty/, docs/zero.bin, readme.txt
    EXPECT_FALSE(fs::exists(options.output + ".mksfx-tmp"));
}

// Runs a shell command; answers its exit status and everything it printed.
std::pair<int, std::string> runCommand(const std::string& command) {
    const ziptools::CommandResult result = ziptools::run(command);
    return {result.exitCode, result.output};
}

using ziptools::installed;

// Each tool must take the executable for a ZIP file without a warning about the stub in front.
void expectOtherToolsReadIt(const std::string& executable) {
    const struct {
        const char* program;
        std::string command;
        const char* mustNotSay;
        bool listsNames;
    } tools[] = {
        {"unzip", "unzip -t '" + executable + "'", "extra bytes", true},
        {"7zz", "7zz t -tzip '" + executable + "'", "Warning", false},
        {"bsdtar", "bsdtar -tf '" + executable + "'", "bsdtar:", true},
        {"python3",
         "python3 -c 'import sys, zipfile; sys.exit(zipfile.ZipFile(sys.argv[1]).testzip() is not "
         "None)' '" +
             executable + "'",
         "Error", false},
    };
    for (const auto& tool : tools) {
        if (!installed(tool.program)) {
            std::printf("%s is not installed: not checked\n", tool.program);
            continue;
        }
        const auto [status, printed] = runCommand(tool.command);
        EXPECT_EQ(status, 0) << tool.command << "\n" << printed;
        EXPECT_EQ(printed.find(tool.mustNotSay), std::string::npos) << tool.command << "\n"
                                                                    << printed;
        if (tool.listsNames) {
            EXPECT_NE(printed.find("readme.txt"), std::string::npos) << tool.command << "\n"
                                                                     << printed;
        }
    }
}

// Extracts the executable as the stub does, with the system's own extraction run.
void expectStubExtracts(const std::string& executable, const fs::path& destination) {
    fs::create_directories(destination);
    engine5::Engine engine(engine5::createFormatReader);
    const std::string exePath = testsupport::systemPath(executable);
    const std::string destinationPath = testsupport::systemPath(destination);
    app::ExtractionRun(engine, exePath, true, destinationPath).run();
    EXPECT_EQ(readFile(destination / "readme.txt"), "read me\n");
}

TEST_F(SfxBuilder, OtherToolsAndTheStubReadTheFolderArchive) {
    build();
    expectOtherToolsReadIt(options.output);
    if (installed("unzip")) {
        const auto [status, printed] = runCommand("unzip -qq -d '" + (dir.native() / "x").string() +
                                                  "' '" + options.output + "'");
        EXPECT_EQ(status, 0) << printed;
        EXPECT_EQ(readFile(dir.native() / "x" / "readme.txt"), "read me\n");
        EXPECT_TRUE(fs::is_directory(dir.native() / "x" / "docs" / "empty"));
    }
    expectStubExtracts(options.output, dir.native() / "by-stub");
    EXPECT_TRUE(fs::is_directory(dir.native() / "by-stub" / "docs" / "empty"));
}

TEST_F(SfxBuilder, OptionsSetTheResources) {
    writeFile(dir.native() / "in" / "setup.exe", "MZ");
    options.run = "setup.exe /S";
    options.destination = Destination{DestinationType::Path, "C:\\Tools"};
    options.noConfirm = true;
    build();
    ResourceTable table = resourcesOf(options.output);
    // No title given: the message boxes keep the stub's caption.
    EXPECT_EQ(table.find(RT_RCDATA_TYPE, "TITLE"), nullptr);
    options.title = "Tools \xe2\x80\x94 setup";
    build();
    table = resourcesOf(options.output);
    EXPECT_EQ(table.find(RT_RCDATA_TYPE, "TITLE")->data,
              std::string("Tools \xe2\x80\x94 setup\0", 16));
    EXPECT_EQ(table.find(RT_RCDATA_TYPE, "RUN")->data, std::string("setup.exe /S\0", 13));
    EXPECT_EQ(table.find(RT_RCDATA_TYPE, "DESTINATION")->data, std::string("\x04"
                                                                           "C:\\Tools\0",
                                                                           10));
    EXPECT_EQ(table.find(RT_DIALOG_TYPE, "CONFIRMATION"), nullptr);
}

// LICENSE and FINISH: none without their options (the stub shows neither); the licence file's
// text without its byte order mark, its lines as written, and the finish message, both
// terminated; --title captions the LICENSE window too.
TEST_F(SfxBuilder, LicenceAndFinishMessageAreWrittenAndReadBack) {
    buildSelfExtractor(options, ZIPSFX_STUB_RESOURCES);
    ResourceTable table = resourcesOf(options.output);
    EXPECT_EQ(table.find(RT_RCDATA_TYPE, "LICENSE"), nullptr);
    EXPECT_EQ(table.find(RT_RCDATA_TYPE, "FINISH"), nullptr);
    ASSERT_NE(table.find(RT_DIALOG_TYPE, "LICENSE"), nullptr) << "the stub carries the window";

    writeFile(dir.native() / "licence.txt", "\xEF\xBB\xBFTerms \xe2\x80\x94 one\r\ntwo\n");
    options.licenseFile = (dir.native() / "licence.txt").string();
    options.finishMessage = "Tools are ready.";
    options.title = "Tools setup";
    buildSelfExtractor(options, ZIPSFX_STUB_RESOURCES);
    table = resourcesOf(options.output);
    ASSERT_NE(table.find(RT_RCDATA_TYPE, "LICENSE"), nullptr);
    EXPECT_EQ(table.find(RT_RCDATA_TYPE, "LICENSE")->data,
              std::string("Terms \xe2\x80\x94 one\r\ntwo\n\0", 20));
    ASSERT_NE(table.find(RT_RCDATA_TYPE, "FINISH"), nullptr);
    EXPECT_EQ(table.find(RT_RCDATA_TYPE, "FINISH")->data, std::string("Tools are ready.\0", 17));
    const DialogTemplate licence =
        DialogTemplate::parse(table.find(RT_DIALOG_TYPE, "LICENSE")->data);
    EXPECT_EQ(licence.title, u"Tools setup");
}

// A licence that is missing, not text, or meant for a stub without the window: refused before
// anything is written, naming the file (or the option).
TEST_F(SfxBuilder, LicenceThatCannotBeShownIsRefused) {
    writeFile(dir.native() / "latin1.txt", "Lizenz f\xfcr alle\n");
    writeFile(dir.native() / "good.txt", "Terms\n");
    const struct {
        const char* description;
        std::string file;
        const char* stub;
        std::string expected;
    } cases[] = {
        {"a missing file", (dir.native() / "missing.txt").string(), ZIPSFX_STUB_RESOURCES,
         (dir.native() / "missing.txt").string() + ": cannot read the licence file"},
        {"not UTF-8", (dir.native() / "latin1.txt").string(), ZIPSFX_STUB_RESOURCES,
         (dir.native() / "latin1.txt").string() + ": the licence file is not UTF-8 text"},
        {"a stub without the window", (dir.native() / "good.txt").string(), ZIPSFX_PE_FIXTURE,
         "--license: the stub has no LICENSE dialog"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.description);
        BuildOptions changed = options;
        changed.licenseFile = c.file;
        const testsupport::Failure failure =
            testsupport::failureOf([&] { buildSelfExtractor(changed, c.stub); });
        EXPECT_EQ(failure.type, "builder::BuildError") << failure;
        EXPECT_NE(failure.message.find(c.expected), std::string::npos) << failure.message;
        EXPECT_FALSE(fs::exists(changed.output));
    }
}

// THREADS: none without --threads (the stub takes its default), the count with it, kept by a
// rebuild that does not name it.
TEST_F(SfxBuilder, ThreadsOptionWritesTheCount) {
    build();
    EXPECT_EQ(resourcesOf(options.output).find(RT_RCDATA_TYPE, "THREADS"), nullptr);
    options.threads = 4;
    build();
    EXPECT_EQ(resourcesOf(options.output).find(RT_RCDATA_TYPE, "THREADS")->data, "\x04");

    BuildOptions again;
    again.input = options.input;
    again.stub = options.output;
    again.output = (dir.native() / "again.exe").string();
    buildSelfExtractor(again, "");
    EXPECT_EQ(resourcesOf(again.output).find(RT_RCDATA_TYPE, "THREADS")->data, "\x04");
    again.stub = options.output;
    again.output = (dir.native() / "one.exe").string();
    again.threads = 1;
    buildSelfExtractor(again, "");
    EXPECT_EQ(resourcesOf(again.output).find(RT_RCDATA_TYPE, "THREADS")->data, "\x01");
}

// The INSTALLER resource: none without its options, the flags they set, kept by a rebuild
// that does not name them, and the expansion of %VAR% following the destination.
TEST_F(SfxBuilder, InstallerOptionsWriteTheirFlags) {
    build();
    EXPECT_EQ(resourcesOf(options.output).find(RT_RCDATA_TYPE, "INSTALLER"), nullptr);

    options.temporaryFolder = true;
    options.wait = true;
    options.switches = true;
    options.run = "msiexec /i readme.txt";
    options.runSystem = true;
    build();
    // Waiting is for the program's children too (0x20).
    EXPECT_EQ(resourcesOf(options.output).find(RT_RCDATA_TYPE, "INSTALLER")->data, "\x2F");

    BuildOptions again;
    again.input = options.input;
    again.stub = options.output;
    again.output = (dir.native() / "again.exe").string();
    again.destination = Destination{DestinationType::Path, "%APPDATA%\\Tool"};
    buildSelfExtractor(again, "");
    EXPECT_EQ(resourcesOf(again.output).find(RT_RCDATA_TYPE, "INSTALLER")->data, "\x3F");

    BuildOptions third = again;
    third.stub = again.output;
    third.output = (dir.native() / "third.exe").string();
    third.destination = Destination{DestinationType::Path, "C:\\Tool"};
    third.run = "readme.txt";
    buildSelfExtractor(third, "");
    // A command of the archive's own is no system tool; a destination without % is not expanded.
    EXPECT_EQ(resourcesOf(third.output).find(RT_RCDATA_TYPE, "INSTALLER")->data, "\x2B");

    // --wait-first: the wait ends with the program, as it did before.
    BuildOptions fourth = third;
    fourth.stub = third.output;
    fourth.output = (dir.native() / "fourth.exe").string();
    fourth.wait = true;
    fourth.waitFirst = true;
    buildSelfExtractor(fourth, "");
    EXPECT_EQ(resourcesOf(fourth.output).find(RT_RCDATA_TYPE, "INSTALLER")->data, "\x0B");
}

// The OVERWRITE resource: none without --overwrite, its mode's byte with it, kept by a
// rebuild that does not name it.
TEST_F(SfxBuilder, OverwriteOptionWritesItsMode) {
    build();
    EXPECT_EQ(resourcesOf(options.output).find(RT_RCDATA_TYPE, "OVERWRITE"), nullptr);
    options.overwrite = static_cast<unsigned char>(resources::OverwriteMode::Older);
    build();
    EXPECT_EQ(resourcesOf(options.output).find(RT_RCDATA_TYPE, "OVERWRITE")->data, "\x02");
    BuildOptions again;
    again.input = options.input;
    again.stub = options.output;
    again.output = (dir.native() / "again.exe").string();
    buildSelfExtractor(again, "");
    EXPECT_EQ(resourcesOf(again.output).find(RT_RCDATA_TYPE, "OVERWRITE")->data, "\x02");
}

// A --run program the archive does not hold could never start: refused, with nothing written.
TEST_F(SfxBuilder, ARunProgramTheArchiveDoesNotHoldIsRefused) {
    const struct {
        std::string run;
        bool runSystem;
        bool refused;
    } cases[] = {
        {"readme.txt", false, false},
        {"docs\\zero.bin /x", false, false},
        {"DOCS/Zero.bin", false, false},
        {"setup.exe /S", false, true},
        {"\"readme.txt\" x", false, false},
        {"msiexec /i readme.txt", true, false},
        {"docs", false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.run);
        fs::remove(options.output);
        options.run = c.run;
        options.runSystem = c.runSystem;
        const testsupport::Failure failure = testsupport::failureOf([&] { build(); });
        if (c.refused) {
            EXPECT_EQ(failure.type, "builder::BuildError") << failure;
            EXPECT_EQ(failure.message.rfind("--run: the program to run was not extracted by this "
                                            "archive: " +
                                                c.run + " (",
                                            0),
                      0u)
                << failure.message;
            EXPECT_NE(failure.message.find("--run-system"), std::string::npos) << failure.message;
        } else {
            EXPECT_EQ(failure.type, testsupport::NOTHING_THROWN) << failure;
        }
        EXPECT_EQ(fs::exists(options.output), !c.refused);
        EXPECT_FALSE(fs::exists(options.output + ".mksfx-tmp"));
    }
}

// --wait without a command to wait for is a wrong command line; a reused stub's own command
// counts, and --temp-folder (which waits when there is a command) needs none.
TEST_F(SfxBuilder, WaitNeedsACommand) {
    // The fixture has a command of its own; without it there is none.
    options.removeRun = true;
    options.wait = true;
    const testsupport::Failure failure = testsupport::failureOf([&] { build(); });
    EXPECT_EQ(failure.type, "builder::UsageError") << failure;
    EXPECT_EQ(failure.message, "--wait needs --run: the stub has no command to wait for");
    EXPECT_FALSE(fs::exists(options.output));
    EXPECT_FALSE(fs::exists(options.output + ".mksfx-tmp"));

    options.wait = false;
    options.removeRun = false;
    options.run = "readme.txt";
    build();
    BuildOptions again = options;
    again.run.reset();
    again.wait = true;
    again.stub = options.output;
    again.output = (dir.native() / "again.exe").string();
    buildSelfExtractor(again, "");
    EXPECT_EQ(resourcesOf(again.output).find(RT_RCDATA_TYPE, "RUN")->data,
              std::string("readme.txt\0", 11));

    BuildOptions temporary;
    temporary.input = options.input;
    temporary.output = (dir.native() / "temporary.exe").string();
    temporary.removeRun = true;
    temporary.temporaryFolder = true;
    temporary.wait = true;
    buildSelfExtractor(temporary, ZIPSFX_PE_FIXTURE);
    EXPECT_TRUE(fs::exists(temporary.output));
}

TEST_F(SfxBuilder, WrestoolFindsTheVersionInformationAndTheManifest) {
    if (!installed("wrestool")) GTEST_SKIP() << "wrestool (icoutils) is not installed";
    options.version.productName = "Example Tools";
    options.version.fileVersion = VersionNumber{"1.2.3.4", {1, 2, 3, 4}};
    options.admin = true;
    options.prompt = "Install?";
    options.title = "Example setup";
    buildSelfExtractor(options, ZIPSFX_STUB_RESOURCES);
    const auto [listed, listing] = runCommand("wrestool -l '" + options.output + "'");
    EXPECT_EQ(listed, 0) << listing;
    EXPECT_NE(listing.find("--type=16 --name=1 --language=1033"), std::string::npos) << listing;
    const auto [versionStatus, version] =
        runCommand("wrestool -x --raw --type=16 --name=1 '" + options.output + "'");
    EXPECT_EQ(versionStatus, 0);
    EXPECT_NE(version.find(std::string("E\0x\0a\0m\0p\0l\0e\0 \0T\0o\0o\0l\0s\0\0\0", 28)),
              std::string::npos);
    const auto [manifestStatus, manifest] =
        runCommand("wrestool -x --raw --type=24 --name=1 '" + options.output + "'");
    EXPECT_EQ(manifestStatus, 0);
    EXPECT_NE(manifest.find("level=\"requireAdministrator\""), std::string::npos) << manifest;
}

TEST_F(SfxBuilder, ABuiltArchiveServesAsTheNextStub) {
    writeFile(dir.native() / "in" / "first.exe", "MZ");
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
    EXPECT_EQ(twice.find(RT_RCDATA_TYPE, "KEEP")->data,
              original.find(RT_RCDATA_TYPE, "KEEP")->data);
    EXPECT_EQ(twice.find(RT_DIALOG_TYPE, "CONFIRMATION")->data,
              original.find(RT_DIALOG_TYPE, "CONFIRMATION")->data);
    // Only one archive: the first output's archive was dropped with the rest of its overlay.
    std::string file = readFile(second.output);
    EXPECT_EQ(file.find("PK\x05\x06"), file.rfind("PK\x05\x06"));
}

TEST_F(SfxBuilder, ZipFilesKeepTheirEntriesAndGetFilePositions) {
    if (!installed("python3")) GTEST_SKIP() << "python3 is not installed";
    // Made by Python's zipfile: a plain one, and one behind 1000 bytes that its offsets do
    // not count (they start at the archive's own first byte).
    const struct {
        const char* name;
        const char* prefix;
    } cases[] = {{"made-by-python.zip", ""}, {"made-by-python-with-prefix.zip", "b'P' * 1000"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string zip = (dir.native() / c.name).string();
        const std::string script = std::string("import sys, zipfile\n") +
                                   "out = open(sys.argv[1], 'wb')\n" +
                                   (*c.prefix ? "out.write(" + std::string(c.prefix) + ")\n" : "") +
                                   "with zipfile.ZipFile(out, 'w', zipfile.ZIP_DEFLATED) as z:\n"
                                   "    z.writestr('readme.txt', 'read me\\n')\n"
                                   "    z.writestr('docs/big.txt', 'x' * 100000)\n";
        writeFile(dir.native() / "make.py", script);
        ASSERT_EQ(
            runCommand("python3 '" + (dir.native() / "make.py").string() + "' '" + zip + "'").first,
            0);
        options.input = zip;
        BuildResult result = build();
        const std::string original = readFile(zip);
        const std::string built = output().substr(result.archiveOffset);
        ASSERT_EQ(built.size(), original.size());
        // Entries and their data are untouched up to the central directory.
        const size_t directory = original.find(std::string("PK\x01\x02", 4));
        EXPECT_EQ(built.substr(0, directory), original.substr(0, directory));
        expectOtherToolsReadIt(options.output);
        expectStubExtracts(options.output, dir.native() / (std::string("by-stub-") + c.name));
    }
}

// More entries than a classic end record counts, so Python's zipfile writes a ZIP64 end record
// and locator; one entry carries ZIP64 fields in its local header (force_zip64). Its offsets
// become file positions as a classic archive's do: other tools read the output without a
// warning, and the stub extracts it.
TEST_F(SfxBuilder, Zip64InputsGetFilePositions) {
    if (!installed("python3")) GTEST_SKIP() << "python3 is not installed";
    const std::string zip = (dir.native() / "zip64.zip").string();
    writeFile(dir.native() / "make.py",
              "import sys, zipfile\n"
              "with zipfile.ZipFile(sys.argv[1], 'w') as z:\n"
              "    with z.open('readme.txt', 'w', force_zip64=True) as f:\n"
              "        f.write(b'read me\\n')\n"
              "    for i in range(65536):\n"
              "        z.writestr('n/%d' % i, '')\n");
    ASSERT_EQ(
        runCommand("python3 '" + (dir.native() / "make.py").string() + "' '" + zip + "'").first, 0);
    const std::string original = readFile(zip);
    ASSERT_NE(original.find(std::string("PK\x06\x06", 4)), std::string::npos)
        << "no ZIP64 end record";
    options.input = zip;
    const BuildResult result = build();
    EXPECT_EQ(result.entries, 65537u);
    // Entries and their data are untouched up to the central directory.
    const std::string built = output().substr(result.archiveOffset);
    ASSERT_EQ(built.size(), original.size());
    const size_t directory = original.find(std::string("PK\x01\x02", 4));
    EXPECT_EQ(built.substr(0, directory), original.substr(0, directory));
    expectOtherToolsReadIt(options.output);
    expectStubExtracts(options.output, dir.native() / "by-stub");
}

TEST_F(SfxBuilder, RefusalsLeaveNothingBehind) {
    writeFile(dir.native() / "plain.exe", "MZ but nothing more");
    writeFile(dir.native() / "not-a-zip.zip", "just some bytes, no end record");

    const struct {
        const char* description;
        void (*change)(BuildOptions&, const fs::path&);
        std::string expectedStart;  // the message begins with the file it names
    } cases[] = {
        {"missing input",
         [](BuildOptions& o, const fs::path& d) { o.input = (d / "missing").string(); }, "missing"},
        {"stub that is not an executable",
         [](BuildOptions& o, const fs::path& d) { o.stub = (d / "plain.exe").string(); },
         "plain.exe"},
        {"missing stub",
         [](BuildOptions& o, const fs::path& d) { o.stub = (d / "none.exe").string(); },
         "none.exe"},
        {"input that is no archive",
         [](BuildOptions& o, const fs::path& d) { o.input = (d / "not-a-zip.zip").string(); },
         "not-a-zip.zip is not a ZIP archive or a folder"},
        {"output folder missing",
         [](BuildOptions& o, const fs::path& d) {
             o.output = (d / "nowhere" / "out.exe").string();
         },
         "nowhere/out.exe: the folder"},
        {"icon that is no icon",
         [](BuildOptions& o, const fs::path& d) { o.icon = (d / "plain.exe").string(); },
         "plain.exe"},
    };
    for (const auto& c : cases) {
        BuildOptions changed = options;
        c.change(changed, dir.native());
        const testsupport::Failure failure =
            testsupport::failureOf([&] { buildSelfExtractor(changed, ZIPSFX_PE_FIXTURE); });
        EXPECT_EQ(failure.type, "builder::BuildError") << c.description << ": " << failure;
        EXPECT_NE(failure.message.find(c.expectedStart), std::string::npos)
            << c.description << ": " << failure.message;
        EXPECT_EQ(failure.message.find('\n'), std::string::npos) << c.description;
        EXPECT_FALSE(fs::exists(changed.output)) << c.description;
        EXPECT_FALSE(fs::exists(changed.output + ".mksfx-tmp")) << c.description;
    }
}

// A failing file call is named with the system's words for its error, and leaves nothing.
TEST_F(SfxBuilder, FailuresGiveTheSystemsReason) {
    fs::create_directories(dir.native() / "read-only");
    const struct {
        const char* description;
        std::string output;
        void (*fault)(const std::string& folder);
        std::string expected;  // the end of the message
    } cases[] = {
        {"full disk", (dir.native() / "full.exe").string(),
         [](const std::string& folder) {
             standin::injectWriteFault(standin::WriteFault::DiskFull, 2000, folder);
         },
         ": cannot write: " + std::string(std::strerror(ENOSPC))},
        {"folder without write permission", (dir.native() / "read-only" / "out.exe").string(),
         [](const std::string& folder) { standin::denyWritesUnder(folder + "\\read-only"); },
         ": cannot create a temporary file beside it: " + std::string(std::strerror(EACCES))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.description);
        BuildOptions changed = options;
        changed.output = c.output;
        c.fault(dir.path());
        const testsupport::Failure failure =
            testsupport::failureOf([&] { buildSelfExtractor(changed, ZIPSFX_PE_FIXTURE); });
        standin::clearFaults();
        EXPECT_EQ(failure.type, "builder::BuildError") << failure;
        EXPECT_EQ(failure.message, c.output + c.expected);
        EXPECT_FALSE(fs::exists(c.output));
        EXPECT_FALSE(fs::exists(c.output + ".mksfx-tmp"));
    }
}

// A file of the folder that cannot be read is named with the reason. Root reads every file:
// the test needs an unprivileged user (tests/hostile/run-unprivileged arranges one).
TEST_F(SfxBuilder, AnUnreadableFileIsNamedWithTheReason) {
    if (geteuid() == 0) GTEST_SKIP() << "runs as root, who may read any file";
    const fs::path secret = dir.native() / "in" / "secret.txt";
    writeFile(secret, "x");
    fs::permissions(secret, fs::perms::none);
    const testsupport::Failure failure = testsupport::failureOf([&] { build(); });
    fs::permissions(secret, fs::perms::owner_all);
    EXPECT_EQ(failure.type, "builder::BuildError") << failure;
    EXPECT_EQ(failure.message.rfind(secret.string() + ": cannot read", 0), 0u) << failure.message;
    EXPECT_NE(failure.message.find(std::strerror(EACCES)), std::string::npos) << failure.message;
    EXPECT_FALSE(fs::exists(options.output));
}

// A build ended by SIGTERM (or SIGINT) removes its temporary file on the way out. The build
// runs in a child process, with a file large enough that compressing it takes a while, and is
// ended as soon as its temporary file appears.
TEST_F(SfxBuilder, ATerminatedBuildLeavesNoTemporaryFile) {
    std::string noise(64 << 20, '\0');
    std::uint32_t state = 12345;
    for (char& c : noise) {
        state = state * 1103515245u + 12345u;
        c = static_cast<char>(state >> 24);
    }
    writeFile(dir.native() / "in" / "noise.bin", noise);
    options.level = 9;
    const std::string temporary = options.output + ".mksfx-tmp";
    for (int signal : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(signal);
        fs::remove(temporary);  // what a failed case left must not pass for the next one's
        const pid_t child = fork();
        ASSERT_NE(child, -1);
        if (child == 0) {
            removeTemporaryOnInterrupt();
            try {
                build();
            } catch (...) {
                _exit(3);
            }
            _exit(0);
        }
        // Signalled once the build writes into its temporary file: between the call that
        // creates the file and the note the handler reads lie a few instructions, which a
        // sanitized build on a loaded machine can stretch.
        bool appeared = false;
        for (int waited = 0; waited < 60000 && !appeared; ++waited) {
            std::error_code error;
            appeared = fs::file_size(temporary, error) > 0 && !error;
            if (!appeared) usleep(1000);
        }
        kill(child, signal);
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(appeared) << "no temporary file within a minute";
        ASSERT_TRUE(WIFSIGNALED(status)) << "the build ended before the signal: " << status;
        EXPECT_EQ(WTERMSIG(status), signal);
        EXPECT_FALSE(fs::exists(temporary));
        EXPECT_FALSE(fs::exists(options.output));
    }
}

TEST_F(SfxBuilder, StubWithoutResourcesIsRefused) {
    std::string bare = ZIPSFX_BARE_FIXTURE;
    options.stub = bare;
    EXPECT_EQ(
        testsupport::failureOf([&] { build(); }),
        testsupport::failure<BuildError>(bare + ": the stub has no resources (not a zipsfx stub)"));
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
    Entry localMethod("local.bin", "stored here, method 10 in the local header");
    localMethod.localMethod = 10;
    Entry badCrc("wrong.txt", "these bytes do not match the CRC");
    badCrc.crc = 0x12345678;
    testzip::Options multiDisk;
    multiDisk.diskNumber = 1;
    testzip::Options claimsMore;
    claimsMore.totalEntries = 3;
    // The end record's directory size (12 bytes into it) says 0: the stub extracts nothing.
    std::string emptyDirectory = testzip::build({first, Entry("second.txt", "2")});
    emptyDirectory.replace(emptyDirectory.size() - 22 + 12, 4, std::string(4, '\0'));

    // A later version than the method's row accepts.
    const std::string unsupported =
        "Unsupported method exception: unsupported compression method in zip reader.";
    // A method without a decoder, named.
    const auto unsupportedMethod = [](const std::string& named) {
        return "Unsupported method exception: unsupported compression method " + named +
               " in zip reader.";
    };
    const struct {
        const char* description;
        std::string archive;
        std::string expected;  // the message after the input's name
    } cases[] = {
        {"method 7", testzip::build({first, withMethod(Entry("seven.bin", "x"), 7)}),
         "the stub cannot extract \"seven.bin\": " + unsupportedMethod("7 (Tokenize)")},
        {"method 10", testzip::build({withMethod(Entry("ten.bin", "x"), 10), first}),
         "the stub cannot extract \"ten.bin\": " + unsupportedMethod("10 (PKWARE DCL Implode)")},
        {"method 96", testzip::build({withMethod(Entry("photo.jpg", "x"), 96), first}),
         "the stub cannot extract \"photo.jpg\": " + unsupportedMethod("96 (JPEG)")},
        // PKWARE's strong encryption (flag bits 0 and 6).
        {"strong encryption", testzip::build({first, Entry("secret.txt", "x", 0, 0x0041)}),
         "the stub cannot extract \"secret.txt\": Unsupported method exception: encrypted "
         "entries not supported by zip reader."},
        // Encrypted entries are read; one shorter than ZipCrypto's header is damaged.
        {"encrypted, shorter than its header",
         testzip::build({first, Entry("secret.txt", "x", 0, 0x0001)}),
         "the stub cannot extract \"secret.txt\": Bad data exception: encrypted entry too short "
         "in zip reader."},
        {"version 6.3 needed", testzip::build({first, Entry("new.txt", "x", 0, 0, 63)}),
         "the stub cannot extract \"new.txt\": " + unsupported},
        {"unsupported local method", testzip::build({first, localMethod}),
         "the stub cannot extract \"local.bin\": Unsupported method exception: zip reader "
         "encountered a file "
         "with an unsupported compression method 10 (PKWARE DCL Implode)."},
        {"bad CRC in the last entry", testzip::build({first, Entry("docs/", ""), badCrc}),
         "the stub cannot extract \"wrong.txt\": Bad data exception: CRC mismatch in zip reader; "
         "data is invalid."},
        // Refused while the archive's offsets are rewritten, before the test pass.
        {"multi-disk", testzip::build({first}, multiDisk),
         "the stub cannot extract the archive: the archive spans several disks, which the stub "
         "cannot read"},
        {"end record claims more entries", testzip::build({first}, claimsMore),
         "the stub cannot extract the archive: the central directory does not read: "},
        {"directory of size 0", emptyDirectory,
         "the stub cannot extract the archive: the central directory does not read: "},
        {"control characters in the name",
         testzip::build({withMethod(Entry("bad\nname\r.bin", "x"), 7)}),
         "the stub cannot extract \"bad?name?.bin\": " + unsupportedMethod("7 (Tokenize)")},
    };
    for (const auto& c : cases) {
        const std::string input = (dir.native() / "refused.zip").string();
        writeFile(input, c.archive);
        options.input = input;
        const testsupport::Failure failure = testsupport::failureOf([&] { build(); });
        EXPECT_EQ(failure.type, "builder::BuildError") << c.description << ": " << failure;
        const std::string& message = failure.message;
        EXPECT_EQ(message.substr(0, input.size() + 2 + c.expected.size()),
                  input + ": " + c.expected)
            << c.description;
        EXPECT_EQ(message.find_first_of("\r\n"), std::string::npos) << c.description;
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
    // Deflate64: a fixed block of 'a' and length symbol 285 with 16 extra bits of 997 (1,000
    // bytes) from distance 1, which Deflate would read otherwise.
    Entry deflate64(unique + "-deflate64.bin", std::string(1001, 'a'), 9, 0, 21);
    deflate64.packed = testsupport::BitWriter()
                           .bits(1, 1)
                           .bits(1, 2)
                           .code(0x30 + 'a', 8)
                           .code(0xC0 + 5, 8)
                           .bits(997, 16)
                           .code(0, 5)
                           .code(0, 7)
                           .bytes();
    // LZMA with its end marker and xz with a CRC-64, as Python and the xz tool wrote them.
    Entry lzma(unique + "-lzma.txt", lzmastreams::TEXT, 14, 0x0002, 63);
    lzma.packed = lzmastreams::LZMA_MARKED;
    Entry xz(unique + "-xz.txt", lzmastreams::TEXT, 95, 0, 63);
    xz.packed = lzmastreams::XZ_CRC64;
    writeFile(dir.native() / "good.zip",
              testzip::build({Entry(unique + "/", ""), Entry(unique + "/stored.txt", "stored"),
                              described, deflate64, Entry(unique + "-empty.bin", ""), lzma, xz}));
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

    EXPECT_EQ(result.entries, 7u);
    // The entries' records stand as they were; only the directory's offsets become file positions.
    const std::string original = readFile(dir.native() / "good.zip");
    const std::size_t directoryStart = readU32(original, original.size() - 22 + 16, "end record");
    EXPECT_EQ(output().substr(result.archiveOffset, directoryStart),
              original.substr(0, directoryStart));
    std::vector<std::string> present;
    for (const auto& item : fs::directory_iterator(dir.native()))
        present.push_back(item.path().filename().string());
    std::sort(present.begin(), present.end());
    EXPECT_EQ(present, (std::vector<std::string>{"good.zip", "in", "out.exe"}));
}

// The checksum field of an output, and the one the whole file sums to.
std::pair<std::uint32_t, std::uint32_t> storedAndSummedChecksum(const std::string& path) {
    std::string file = readFile(path);
    const std::uint32_t field = PeImage::checksumOffset(file);
    const std::uint32_t stored = readU32(file, field, "checksum");
    PeImage::updateChecksum(file);
    return {stored, readU32(file, field, "checksum")};
}

// The checksum is summed while the output streams out: it must be the whole file's, also
// when a deflated entry larger than the write buffer is rewritten as stored, and when the
// offsets are put back after the file was written.
TEST_F(SfxBuilder, TheStreamedChecksumIsTheWholeFiles) {
    std::string noise(3 * FileSink::BUFFER_SIZE + 123, '\0');
    std::uint32_t state = 12345;
    for (char& c : noise) c = static_cast<char>((state = state * 1103515245 + 12345) >> 24);
    writeFile(dir.native() / "in" / "noise.bin", noise);
    writeFile(dir.native() / "in" / "text.txt",
              std::string(2 * FileSink::BUFFER_SIZE, 'x') + "odd");
    for (Compression compression : {Compression::Deflate, Compression::Store}) {
        SCOPED_TRACE(compression == Compression::Deflate ? "deflate" : "store");
        options.compression = compression;
        build();
        const auto [stored, summed] = storedAndSummedChecksum(options.output);
        EXPECT_EQ(stored, summed);
        const std::vector<ziptools::PythonEntry> listed = ziptools::pythonEntries(options.output);
        ASSERT_EQ(listed.size(), 6u);
        EXPECT_EQ(listed[3].name, "noise.bin");
        EXPECT_EQ(ziptools::pythonTest(options.output), "ok");
    }
    // A ZIP whose second local header is as far into it as the archive starts in the output,
    // and bears the first entry's name: the stub's first reading of the first file position
    // would take it for the first entry's, so the offsets are put back to count from the
    // archive start once the archive is written.
    const std::uint64_t archiveStart = build().archiveOffset;
    const std::string firstName = "first.bin";
    const testzip::Entry first(firstName, std::string(archiveStart - 30 - firstName.size(), 'f'));
    writeFile(dir.native() / "misread.zip",
              testzip::build({first, testzip::Entry(firstName, "second\n")}));
    options.input = (dir.native() / "misread.zip").string();
    const BuildResult result = build();
    ASSERT_EQ(result.archiveOffset, archiveStart);
    EXPECT_EQ(output().substr(archiveStart), readFile(dir.native() / "misread.zip"));
    const auto [stored, summed] = storedAndSummedChecksum(options.output);
    EXPECT_EQ(stored, summed);
}

// Names beyond ASCII are stored as UTF-8 and flagged (bit 11), plain ASCII names as before;
// Python, 7-Zip and Info-ZIP read them back as they were on the disk.
TEST_F(SfxBuilder, NamesAreStoredAsFlaggedUtf8) {
    const std::vector<std::string> names = {
        "plain.txt",
        "caf\xC3\xA9.txt",                                   // café
        "\xC3\x8F.txt",                                      // Ï, whose UTF-8 has the byte 0x8F
        "\xC5\xBDlu\xC5\xA5ou\xC4\x8Dk\xC3\xBD.txt",         // Žluťoučký
        "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82",  // Привет
        "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E.txt",          // 日本語
        "\xF0\x9F\x98\x80.txt",                              // an emoji beyond the 16-bit range
    };
    const std::string folder = "\xD0\x9F\xD0\xB0\xD0\xBF\xD0\xBA\xD0\xB0";  // Папка
    // Two parts of 80 Japanese characters: 487 bytes in all, but 167 of the 256 characters a
    // name may have, as Windows counts them.
    std::string longFolder, longFile;
    for (int i = 0; i < 80; ++i)
        longFolder += "\xE3\x81\x82", longFile += "\xE3\x81\x84";  // あ, い
    const fs::path input = dir.native() / "names";
    fs::create_directories(input / folder / longFolder);
    for (const std::string& name : names) writeFile(input / folder / name, name);
    writeFile(input / folder / longFolder / longFile, "long");

    std::vector<std::string> expected;
    for (const std::string& name : names) expected.push_back(folder + "/" + name);
    expected.push_back(folder + "/" + longFolder + "/");
    expected.push_back(folder + "/" + longFolder + "/" + longFile);
    std::sort(expected.begin(), expected.end());
    expected.insert(expected.begin(), folder + "/");
    options.input = input.string();
    EXPECT_EQ(build().entries, expected.size());

    const std::vector<ziptools::PythonEntry> python = ziptools::pythonEntries(options.output);
    ASSERT_EQ(python.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(python[i].name, expected[i]);
        // Python decodes an unflagged name as code page 437: it would not come back as it was.
        EXPECT_EQ(python[i].flags, 0x0800u) << expected[i];
    }
    const std::vector<ziptools::SevenZipEntry> sevenZip = ziptools::sevenZipEntries(options.output);
    ASSERT_EQ(sevenZip.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        const std::string& name = expected[i];
        // 7-Zip lists folders without their slash.
        EXPECT_EQ(sevenZip[i].path, name.back() == '/' ? name.substr(0, name.size() - 1) : name);
    }
    const ziptools::CommandResult zipinfo =
        ziptools::run("unzip -Z -1 " + ziptools::shellQuoted(options.output));
    std::string listed;
    for (const std::string& name : expected) listed += name + "\n";
    EXPECT_EQ(zipinfo.output, listed);

    // Plain ASCII names carry no flag.
    options.input = (dir.native() / "in").string();
    build();
    const std::vector<ziptools::PythonEntry> ascii = ziptools::pythonEntries(options.output);
    ASSERT_EQ(ascii.size(), 4u);
    for (const ziptools::PythonEntry& entry : ascii) EXPECT_EQ(entry.flags, 0u) << entry.name;
}

}  // namespace
}  // namespace builder
