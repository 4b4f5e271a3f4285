// Marked executables made from the real stub, run quietly ("-q") under Wine: every replayed
// corpus archive extracts to what Info-ZIP unzip extracts, into the default destination of
// each DESTINATION type; the RUN command starts from a destination with blanks; a damaged
// archive ends with exit code 2 and no RUN command; the stub's own file holds no marker.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "platform/win32.h"
#include "readers/test_zip_builder.h"
#include "tests/e2e/e2e_support.h"
#include "tests/support/test_support.h"

namespace {

namespace fs = std::filesystem;

// Archives that hold an entry the system refuses (a method above 8 or a version above 2.0):
// the whole archive is refused and nothing is extracted.
const std::set<std::string> REFUSED = {
    "mixed__zip-ada__many_formats.zip",
    "datadescriptor__sharpcompress__Zip.deflate.dd-.zip",
    "datadescriptor__sharpcompress__Zip.deflate.dd.zip",
};

// unzip's exit code when it skipped entries it cannot decode (Reduce): its tree then lacks
// those files, which the stub extracts and checks by their CRC-32.
constexpr int UNZIP_SKIPPED_ENTRIES = 81;

// DOS times have two-second steps; unzip prefers the exact Unix time of an extra field where
// the archive has one, the stub always takes the DOS time.
constexpr std::int64_t TIME_TOLERANCE_SECONDS = 2;

std::string corpusArchive(const std::string& referenceName) {
    const std::size_t split = referenceName.find("__");
    return (testsupport::corpusDir() / referenceName.substr(0, split) /
            referenceName.substr(split + 2)).string();
}

int unzipExitCode(const fs::path& referenceFolder) {
    std::ifstream rc(referenceFolder.string() + ".rc");
    int code = -1;
    rc >> code;
    return code;
}

std::vector<std::string> referenceNames() {
    std::vector<std::string> names;
    std::error_code error;
    for (const fs::directory_entry& entry : fs::directory_iterator(e2e::referenceDir(), error))
        if (entry.is_directory()) names.push_back(entry.path().filename().string());
    return names;
}

class QuietExtraction : public testing::Test {
protected:
    fs::path dir(const std::string& name) {
        fs::path path = temp.native() / name;
        fs::create_directories(path);
        return path;
    }
    testsupport::TempDir temp;
};

// Compares the stub's tree with unzip's: the same files with the same bytes and times, and
// the same folders; where unzip skipped entries, the stub may have more files.
void expectSameTree(const fs::path& ours, const fs::path& reference, bool referenceIsPartial,
                    const std::string& archive) {
    const auto extracted = e2e::readTree(ours);
    const auto expected = e2e::readTree(reference);
    for (const auto& [name, state] : expected) {
        auto found = extracted.find(name);
        if (found == extracted.end()) {
            ADD_FAILURE() << archive << ": " << name << " was not extracted";
            continue;
        }
        EXPECT_TRUE(found->second.bytes == state.bytes) << archive << ": " << name << " differs";
        if (name.back() != '/') {
            EXPECT_NEAR(static_cast<double>(found->second.modifiedSeconds),
                        static_cast<double>(state.modifiedSeconds), TIME_TOLERANCE_SECONDS)
                << archive << ": time of " << name;
        }
    }
    if (referenceIsPartial) return;
    for (const auto& entry : extracted)
        EXPECT_TRUE(expected.count(entry.first)) << archive << ": unexpected " << entry.first;
}

TEST_F(QuietExtraction, EveryCorpusArchiveMatchesUnzip) {
    ZIPSFX_REQUIRE_CORPUS();
    const std::vector<std::string> names = referenceNames();
    ASSERT_FALSE(names.empty()) << "no unzip references under " << e2e::referenceDir();
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        const fs::path out = dir("out-" + name);
        const fs::path executable = temp.native() / "sfx.exe";
        e2e::makeMarkedExecutable(executable, testsupport::readFile(corpusArchive(name)),
                                  {e2e::destinationResource(4, out.string()), std::nullopt});
        const int code = e2e::runProgram(executable, "-q", temp.native());
        if (REFUSED.count(name)) {
            EXPECT_EQ(code, 2);
            EXPECT_TRUE(fs::is_empty(out)) << "a refused archive left files behind";
            continue;
        }
        EXPECT_EQ(code, 0);
        const fs::path reference = e2e::referenceDir() / name;
        expectSameTree(out, reference, unzipExitCode(reference) == UNZIP_SKIPPED_ENTRIES, name);
    }
}

// Each DESTINATION type proposes its folder; quiet mode extracts straight into it.
TEST_F(QuietExtraction, EachDestinationTypeIsWhereFilesGo) {
    char windows[MAX_PATH], system[MAX_PATH], temporary[MAX_PATH];
    GetWindowsDirectoryA(windows, MAX_PATH);
    GetSystemDirectoryA(system, MAX_PATH);
    GetTempPathA(MAX_PATH, temporary);
    const fs::path current = dir("current");
    const fs::path literal = dir("literal path");
    struct DestinationCase {
        const char* description;
        std::optional<std::string> resource;
        fs::path folder;
    };
    const DestinationCase cases[] = {
        {"no resource: the current folder", std::nullopt, current},
        {"type 0: the current folder", e2e::destinationResource(0), current},
        {"type 1: the Windows folder", e2e::destinationResource(1), windows},
        {"type 2: the system folder", e2e::destinationResource(2), system},
        {"type 3: the temporary folder", e2e::destinationResource(3), temporary},
        {"type 4: the literal path", e2e::destinationResource(4, literal.string()), literal},
        {"unknown type: the current folder", e2e::destinationResource(7), current},
    };
    int run = 0;
    for (const DestinationCase& c : cases) {
        // A name of its own per case, so that no case finds another's file.
        const std::string fileName = "zipsfx-e2e-" + std::to_string(GetCurrentProcessId()) + "-" +
                                     std::to_string(run++) + ".txt";
        const fs::path executable = temp.native() / "sfx.exe";
        e2e::makeMarkedExecutable(executable, testzip::build({testzip::Entry(fileName, c.description)}),
                                  {c.resource, std::nullopt});
        EXPECT_EQ(e2e::runProgram(executable, "-q", current), 0) << c.description;
        const fs::path extracted = c.folder / fileName;
        EXPECT_TRUE(fs::exists(extracted)) << c.description << ": nothing at " << extracted;
        if (fs::exists(extracted)) {
            EXPECT_EQ(testsupport::readFile(extracted), c.description);
            fs::remove(extracted);
        }
    }
}

TEST_F(QuietExtraction, RunCommandStartsTheExtractedProgramFromADestinationWithBlanks) {
    const fs::path destination = dir("dest with spaces");
    const std::string program = testsupport::readFile(e2e::runTargetPath());
    const fs::path executable = temp.native() / "sfx.exe";
    e2e::makeMarkedExecutable(executable, testzip::build({testzip::Entry("run_target.exe", program)}),
                              {e2e::destinationResource(4, destination.string()),
                               e2e::runResource("run_target.exe first \"second arg\"")});
    ASSERT_EQ(e2e::runProgram(executable, "-q", temp.native()), 0);
    ASSERT_TRUE(e2e::waitForFile(destination / "ran.txt", 60)) << "the RUN command did not start";
    EXPECT_EQ(testsupport::readFile(destination / "ran.txt"),
              "\"" + (destination / "run_target.exe").string() + "\" first \"second arg\"");
}

TEST_F(QuietExtraction, DamagedArchiveEndsWithExitCode2AndNoRunCommand) {
    const fs::path destination = dir("dest");
    testzip::Entry damaged("run_target.exe", testsupport::readFile(e2e::runTargetPath()));
    damaged.crc = testzip::crc32(damaged.data) ^ 0x00010000u;
    const fs::path executable = temp.native() / "sfx.exe";
    e2e::makeMarkedExecutable(executable, testzip::build({damaged}),
                              {e2e::destinationResource(4, destination.string()),
                               e2e::runResource("run_target.exe")});
    EXPECT_EQ(e2e::runProgram(executable, "-q", temp.native()), 2);
    // The damaged file is removed, and with it anything the RUN command could have started.
    EXPECT_FALSE(fs::exists(destination / "run_target.exe"));
    EXPECT_FALSE(e2e::waitForFile(destination / "ran.txt", 3));
}

TEST_F(QuietExtraction, StubsOwnFileHoldsNoMarker) {
    const std::string stub = testsupport::readFile(e2e::stubPath());
    const std::string marker("\x9A\xC1\x89\xE7\x33\x0E\x26\xC6\x16\x70\xD8\x4C\xB1\x54\xF5\x10"
                             "\x7E\xFB\x24\xDA\xBD\x4C\x11\x80\x0A\xBA\xAA\xF2\x50\xC4\x28\xD7", 32);
    EXPECT_EQ(stub.find(marker), std::string::npos);
    EXPECT_LT(stub.size(), 512u * 1024u) << "the marker must stand below 512 KiB";
}

}  // namespace
