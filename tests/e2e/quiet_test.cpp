// Marked executables made from the real stub, run quietly ("-q") under Wine: every replayed
// corpus archive extracts to what Info-ZIP unzip extracts, into the default destination of
// each DESTINATION type; the RUN command starts from a destination with blanks; a damaged
// archive ends with exit code 2 and no RUN command; the stub's own file holds no marker.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "platform/win32.h"
#include "tests/e2e/e2e_support.h"
#include "tests/support/test_marker.h"
#include "tests/support/test_support.h"
#include "tests/support/test_zip_builder.h"

namespace {

namespace fs = std::filesystem;

// Archives that end with exit code 2 and leave nothing behind, while unzip extracts them.
const std::set<std::string> REFUSED = {
    // An entry the system refuses (a method above 8, a version above 2.0): the whole archive
    // is refused.
    "mixed/zip-ada__many_formats.zip",
    "datadescriptor/sharpcompress__Zip.deflate.dd-.zip",
    "datadescriptor/sharpcompress__Zip.deflate.dd.zip",
    // Offsets that count from behind data that precedes the archive inside its own file: the
    // reader tries the start offset and the file start, and neither meets the directory.
    "prefixed/commons-compress__COMPRESS-621.zip",
    "prefixed/libarchive__test_read_format_zip_padded1.zip",
    "prefixed/libarchive__test_read_format_zip_sfx",
    // Archives without entries: behind a stub their end record is not at position 0, so the
    // reader looks for a central directory, finds no central header and stops with "cannot
    // locate the central directory in zip reader".
    "empty-zero-dirs/hwzip-zig__empty.zip",
    "empty-zero-dirs/hwzip-zig__empty-with-a-comment.zip",
    "empty-zero-dirs/dotnet-runtime-assets__StrangeZipFiles__extradata__emptyWith64KBComment.zip",
};

// Files the stub makes where unzip makes none. "emptydir\" is a file entry whose name ends in a
// backslash: unzip makes a folder of it; the stub maps the backslash as a separator, and the
// empty last name it leaves becomes the numbered variant "_1" under the folder.
const std::multimap<std::string, std::string> EXTRA_FILES = {
    {"datadescriptor/dotnet-runtime-assets__StrangeZipFiles__dataDescriptor.zip", "emptydir/_1"},
};

// unzip's exit code when it skipped entries it cannot decode (Reduce): its tree then lacks
// those files, which the stub extracts and checks by their CRC-32.
constexpr int UNZIP_SKIPPED_ENTRIES = 81;

std::string firstLine(const fs::path& path) {
    std::ifstream in(path);
    std::string line;
    std::getline(in, line);
    return line;
}

// The reference numbers N of the folders rN that make-references wrote.
std::vector<std::string> references() {
    std::vector<std::string> names;
    for (int n = 1; fs::is_directory(e2e::referenceDir() / ("r" + std::to_string(n))); ++n)
        names.push_back("r" + std::to_string(n));
    return names;
}

// The MS-DOS modification times from zipinfo, by name ('/' as separator).
std::map<std::string, std::int64_t> dosTimes(const std::string& reference) {
    std::map<std::string, std::int64_t> times;
    std::ifstream in(e2e::referenceDir() / (reference + ".times"));
    std::string line;
    while (std::getline(in, line)) {
        const std::size_t tab = line.find('\t');
        if (tab == std::string::npos) continue;
        std::string name = line.substr(tab + 1);
        for (char& c : name)
            if (c == '\\') c = '/';
        times[name] = std::stoll(line.substr(0, tab));
    }
    return times;
}

bool isAscii(const std::string& text) {
    for (unsigned char c : text)
        if (c >= 0x80) return false;
    return true;
}

// Names outside ASCII are written through different code pages by the stub (the system code
// page) and by unzip on Linux (UTF-8 from CP437); such files are compared by their contents.
std::multiset<std::string> nonAsciiContents(const std::map<std::string, e2e::FileState>& tree) {
    std::multiset<std::string> contents;
    for (const auto& [name, state] : tree)
        if (!isAscii(name) && name.back() != '/') contents.insert(state.bytes);
    return contents;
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

// Compares the stub's tree with unzip's: the same files with the same bytes, the same folders,
// and each file's time from its DOS time; where unzip skipped entries, the stub may have more.
void expectSameTree(const fs::path& ours, const std::string& reference, bool referenceIsPartial,
                    const std::string& archive) {
    const auto extracted = e2e::readTree(ours);
    const auto expected = e2e::readTree(e2e::referenceDir() / reference);
    const auto times = dosTimes(reference);
    for (const auto& [name, state] : expected) {
        if (!isAscii(name)) continue;
        auto found = extracted.find(name);
        if (found == extracted.end()) {
            ADD_FAILURE() << archive << ": " << name << " was not extracted";
            continue;
        }
        EXPECT_TRUE(found->second.bytes == state.bytes) << archive << ": " << name << " differs";
        auto time = times.find(name);
        if (name.back() != '/' && time != times.end()) {
            EXPECT_EQ(found->second.modifiedSeconds, time->second) << archive << ": time of " << name;
        }
    }
    if (referenceIsPartial) return;
    EXPECT_EQ(nonAsciiContents(extracted), nonAsciiContents(expected)) << archive;
    std::set<std::string> extra;
    for (auto [first, last] = EXTRA_FILES.equal_range(archive); first != last; ++first)
        extra.insert(first->second);
    for (const auto& entry : extracted) {
        if (isAscii(entry.first) && !extra.count(entry.first)) {
            EXPECT_TRUE(expected.count(entry.first)) << archive << ": unexpected " << entry.first;
        }
    }
}

TEST_F(QuietExtraction, EveryCorpusArchiveMatchesUnzip) {
    ZIPSFX_REQUIRE_CORPUS();
    const std::vector<std::string> names = references();
    ASSERT_FALSE(names.empty()) << "no unzip references under " << e2e::referenceDir();
    for (const std::string& reference : names) {
        const std::string archive = firstLine(e2e::referenceDir() / (reference + ".archive"));
        SCOPED_TRACE(archive);
        const fs::path out = dir("o" + reference);
        const fs::path executable = temp.native() / "sfx.exe";
        e2e::makeMarkedExecutable(executable, testsupport::readFile(testsupport::corpusDir() / archive),
                                  {e2e::destinationResource(4, out.string()), std::nullopt});
        const int code = e2e::runProgram(executable, "-q", temp.native());
        if (REFUSED.count(archive)) {
            EXPECT_EQ(code, 2);
            EXPECT_TRUE(fs::is_empty(out)) << "a refused archive left files behind";
            continue;
        }
        EXPECT_EQ(code, 0);
        const int unzipCode = std::stoi(firstLine(e2e::referenceDir() / (reference + ".rc")));
        expectSameTree(out, reference, unzipCode == UNZIP_SKIPPED_ENTRIES, archive);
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
    // The program to run is extracted whole; the entry after it is damaged.
    const fs::path destination = dir("dest");
    testzip::Entry damaged("readme.txt", "read me");
    damaged.crc = testzip::crc32(damaged.data) ^ 0x00010000u;
    const fs::path executable = temp.native() / "sfx.exe";
    e2e::makeMarkedExecutable(
        executable,
        testzip::build({testzip::Entry("run_target.exe", testsupport::readFile(e2e::runTargetPath())), damaged}),
        {e2e::destinationResource(4, destination.string()), e2e::runResource("run_target.exe")});
    EXPECT_EQ(e2e::runProgram(executable, "-q", temp.native()), 2);
    EXPECT_TRUE(fs::exists(destination / "run_target.exe"));
    EXPECT_FALSE(fs::exists(destination / "readme.txt")) << "the damaged file was left";
    EXPECT_FALSE(e2e::waitForFile(destination / "ran.txt", 3)) << "the RUN command was started";
}

TEST_F(QuietExtraction, StubsOwnFileHoldsNoMarker) {
    const std::string stub = testsupport::readFile(e2e::stubPath());
    EXPECT_EQ(stub.find(testsupport::ARCHIVE_MARKER), std::string::npos);
    EXPECT_LT(stub.size(), 512u * 1024u) << "the marker must stand below 512 KiB";
}

}  // namespace
