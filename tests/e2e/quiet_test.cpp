// Marked executables made from the real stub, run quietly ("-q") under Wine: every replayed
// corpus archive extracts to what Info-ZIP unzip extracts, into the default destination of
// each DESTINATION type and into a drive's root; the RUN command starts from a destination
// with blanks, and only a program this run wrote; a damaged archive ends with exit code 2 and
// no RUN command; a self-extractor of over a gigabyte runs; the stub's own file holds no marker.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/utf.h"
#include "platform/win32.h"
#include "tests/e2e/e2e_support.h"
#include "tests/support/test_marker.h"
#include "tests/support/test_support.h"
#include "tests/support/test_unzip_reference.h"
#include "tests/support/test_zip_builder.h"

namespace {

namespace fs = std::filesystem;

// Archives that end with exit code 2 and leave nothing behind, while unzip extracts them.
const std::set<std::string> REFUSED = {
    // An entry the system refuses (a method above 8, a version above 2.0): the whole archive
    // is refused.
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

// The corpus archives whose peer results the fixture made, but the damaged ones, whose
// outcome other tests check.
std::vector<std::string> references() {
    std::vector<std::string> archives;
    for (const std::string& archive : testsupport::referencedArchives(e2e::referenceDir()))
        if (archive.rfind(ZIPSFX_CORPUS_BROKEN_FOLDER "/", 0) != 0) archives.push_back(archive);
    return archives;
}

// 7-Zip's times by name with '/' as the only separator: 7-Zip on Linux keeps a backslash of a
// name (WinZip writes them in Unicode Path fields) inside one file name; on Windows, as for the
// stub, it separates folders.
std::map<std::string, std::int64_t> withSlashes(const std::map<std::string, std::int64_t>& times) {
    std::map<std::string, std::int64_t> result;
    for (const auto& [stored, time] : times) {
        std::string name = stored;
        for (char& c : name)
            if (c == '\\') c = '/';
        result[name] = time;
    }
    return result;
}

// unzip (in a UTF-8 locale) writes UTF-8 names for the entries with the UTF-8 flag or a
// Unicode Path field, which are nearly all the names beyond ASCII in the corpus, and the stub
// must write the same. Names unzip writes otherwise (ISO 8859-1 for code page 437, stray bytes
// that Wine shows as U+FFFD) are compared by their files' contents, and so are the stub's
// names for the entries that unzip is known to misname.
bool isComparable(const std::string& name) {
    return utf::isUtf8(name) && name.find(u8"\uFFFD") == std::string::npos;
}

// Debian's unzip reads this UTF-8 name of an entry made on MS-DOS through code page 437 and
// writes bytes that are no UTF-8; 7-Zip writes the name as the stub does.
const std::multimap<std::string, std::string> MISNAMED_BY_UNZIP = {
    {"deflate/dotnet-runtime-assets__compat__net46_unicode.zip", u8"한글.txt"},
};

bool isMisnamedByUnzip(const std::string& archive, const std::string& name) {
    for (auto [first, last] = MISNAMED_BY_UNZIP.equal_range(archive); first != last; ++first)
        if (first->second == name) return true;
    return false;
}

std::multiset<std::string> otherNamesContents(const std::map<std::string, e2e::FileState>& tree,
                                              const std::string& archive) {
    std::multiset<std::string> contents;
    for (const auto& [name, state] : tree)
        if ((!isComparable(name) || isMisnamedByUnzip(archive, name)) && name.back() != '/')
            contents.insert(state.bytes);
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
// and each file's time as unzip or 7-Zip gave it (unzip takes the UT field's exact time, else
// the DOS time; 7-Zip prefers the NTFS field's, as the stub does); where unzip skipped
// entries, the stub may have more.
void expectSameTree(const fs::path& ours, const testsupport::UnzipReference& reference,
                    bool referenceIsPartial, const std::string& archive) {
    const auto extracted = e2e::readTree(ours);
    const auto expected = e2e::readTree(reference.tree());
    const auto sevenZip = withSlashes(reference.sevenZipTimes());
    for (const auto& [name, state] : expected) {
        if (!isComparable(name)) continue;
        auto found = extracted.find(name);
        if (found == extracted.end()) {
            ADD_FAILURE() << archive << ": " << name << " was not extracted";
            continue;
        }
        EXPECT_TRUE(found->second.bytes == state.bytes) << archive << ": " << name << " differs";
        if (name.back() != '/') {
            const std::int64_t time = found->second.modifiedSeconds;
            const auto other = sevenZip.find(name);
            const bool likeSevenZip = other != sevenZip.end() && other->second == time;
            EXPECT_TRUE(time == state.modifiedSeconds || likeSevenZip)
                << archive << ": time of " << name << " is " << time << ", unzip's "
                << state.modifiedSeconds << ", 7-Zip's "
                << (other != sevenZip.end() ? other->second : -1);
        }
    }
    if (referenceIsPartial) return;
    EXPECT_EQ(otherNamesContents(extracted, archive), otherNamesContents(expected, archive))
        << archive;
    std::set<std::string> extra;
    for (auto [first, last] = EXTRA_FILES.equal_range(archive); first != last; ++first)
        extra.insert(first->second);
    for (const auto& entry : extracted) {
        if (isComparable(entry.first) && !isMisnamedByUnzip(archive, entry.first) &&
            !extra.count(entry.first)) {
            EXPECT_TRUE(expected.count(entry.first)) << archive << ": unexpected " << entry.first;
        }
    }
}

TEST_F(QuietExtraction, EveryCorpusArchiveMatchesUnzip) {
    ZIPSFX_REQUIRE_CORPUS();
    const std::vector<std::string> archives = references();
    ASSERT_FALSE(archives.empty()) << "no unzip references under " << e2e::referenceDir();
    int number = 0;
    for (const std::string& archive : archives) {
        SCOPED_TRACE(archive);
        const testsupport::UnzipReference reference(e2e::referenceDir() / archive);
        // A short name of its own: the stub's paths stay below 260 bytes.
        const fs::path out = dir("o" + std::to_string(++number));
        const fs::path executable = temp.native() / "sfx.exe";
        e2e::makeMarkedExecutable(executable,
                                  testsupport::readFile(testsupport::corpusDir() / archive),
                                  {e2e::destinationResource(4, out.string()), std::nullopt});
        const int code = e2e::runProgram(executable, "-q", temp.native());
        if (REFUSED.count(archive)) {
            EXPECT_EQ(code, 2);
            EXPECT_TRUE(fs::is_empty(out)) << "a refused archive left files behind";
            continue;
        }
        EXPECT_EQ(code, 0);
        expectSameTree(out, reference, reference.unzipCode() == UNZIP_SKIPPED_ENTRIES, archive);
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
        e2e::makeMarkedExecutable(executable,
                                  testzip::build({testzip::Entry(fileName, c.description)}),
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
    e2e::makeMarkedExecutable(executable,
                              testzip::build({testzip::Entry("run_target.exe", program)}),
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
        testzip::build(
            {testzip::Entry("run_target.exe", testsupport::readFile(e2e::runTargetPath())),
             damaged}),
        {e2e::destinationResource(4, destination.string()), e2e::runResource("run_target.exe")});
    EXPECT_EQ(e2e::runProgram(executable, "-q", temp.native()), 2);
    EXPECT_TRUE(fs::exists(destination / "run_target.exe"));
    EXPECT_FALSE(fs::exists(destination / "readme.txt")) << "the damaged file was left";
    EXPECT_FALSE(e2e::waitForFile(destination / "ran.txt", 3)) << "the RUN command was started";
}

// What a started run_target.exe noted: its command line, or nothing when none started within
// `seconds`.
std::optional<std::string> ranWith(const fs::path& folder, unsigned seconds) {
    if (!e2e::waitForFile(folder / "ran.txt", seconds)) return std::nullopt;
    return testsupport::readFile(folder / "ran.txt");
}

// The RUN command starts only a program this run wrote, under the name it was written as,
// with the destination as its current folder; when it names nothing this run wrote, or what
// it names cannot be started, the run ends with exit code 2 and nothing is started.
TEST_F(QuietExtraction, RunStartsOnlyTheProgramThisRunWrote) {
    const std::string program = testsupport::readFile(e2e::runTargetPath());
    struct RunCase {
        const char* description;
        std::map<std::string, std::string> before;  // files in the destination before the run
        std::vector<testzip::Entry> archive;
        std::string run;
        // Length of the destination, a backslash and the RUN text; 0 for a short destination.
        std::size_t lineLength;
        int exitCode;
        std::optional<std::string> started;  // the program started, with its arguments
    };
    const RunCase cases[] = {
        {"an existing setup.exe stays unstarted: the archive's copy runs",
         {{"setup.exe", program}},
         {testzip::Entry("setup.exe", program)},
         "setup.exe",
         0,
         0,
         "\"setup_1.exe\""},
        {"an unquoted program name with a blank",
         {},
         {testzip::Entry("Install Me.exe", program)},
         "Install Me.exe /S x",
         0,
         0,
         "\"Install Me.exe\" /S x"},
        {"a name stored with ./ as bsdtar writes it, started without its extension",
         {},
         {testzip::Entry("./setup.exe", program)},
         "setup /S",
         0,
         0,
         "\"setup.exe\" /S"},
        {"a program the archive does not hold is not started",
         {{"setup.exe", program}},
         {testzip::Entry("readme.txt", "read me")},
         "setup.exe",
         0,
         2,
         std::nullopt},
        {"a written file that is no program",
         {},
         {testzip::Entry("readme.txt", "read me")},
         "readme.txt",
         0,
         2,
         std::nullopt},
        {"a line of 259 bytes before the quotes",
         {},
         {testzip::Entry("run_target.exe", program)},
         "run_target.exe",
         259,
         0,
         "\"run_target.exe\""},
        {"a line of 260 bytes",
         {},
         {testzip::Entry("run_target.exe", program)},
         "run_target.exe",
         260,
         2,
         std::nullopt},
    };
    int run = 0;
    for (const RunCase& c : cases) {
        SCOPED_TRACE(c.description);
        const fs::path base = dir("run" + std::to_string(run++));
        // base, a backslash, a name of d's filling the room, a backslash and the RUN text.
        const std::size_t fixed = base.string().size() + 1 + 1 + c.run.size();
        const fs::path destination =
            base /
            (c.lineLength == 0 ? std::string("dest") : std::string(c.lineLength - fixed, 'd'));
        fs::create_directories(destination);
        if (c.lineLength != 0) {
            ASSERT_EQ(destination.string().size() + 1 + c.run.size(), c.lineLength);
        }
        for (const auto& [name, bytes] : c.before)
            testsupport::writeFile(destination / name, bytes);
        const fs::path executable = base / "sfx.exe";
        e2e::makeMarkedExecutable(
            executable, testzip::build(c.archive),
            {e2e::destinationResource(4, destination.string()), e2e::runResource(c.run)});
        EXPECT_EQ(e2e::runProgram(executable, "-q", base), c.exitCode);
        const std::optional<std::string> started = ranWith(destination, c.started ? 60 : 3);
        if (!c.started) {
            EXPECT_EQ(started, std::nullopt);
            continue;
        }
        // The program's path in the noted line is the destination's.
        const std::string prefix = "\"" + destination.string() + "\\";
        ASSERT_TRUE(started.has_value()) << "the RUN command did not start";
        ASSERT_EQ(started->substr(0, prefix.size()), prefix);
        EXPECT_EQ("\"" + started->substr(prefix.size()), *c.started);
        EXPECT_EQ(testsupport::readFile(destination / "cwd.txt"), destination.string());
    }
}

// Downloaded as setup.exe and started where it lies: its own file takes the name, so the
// archive's setup.exe is written as setup_1.exe, and that one runs, not the self-extractor.
TEST_F(QuietExtraction, ArchiveNamedLikeItsProgramStartsTheProgramNotItself) {
    const fs::path downloads = dir("downloads");
    const fs::path executable = downloads / "setup.exe";
    e2e::makeMarkedExecutable(
        executable,
        testzip::build({testzip::Entry("setup.exe", testsupport::readFile(e2e::runTargetPath()))}),
        {std::nullopt, e2e::runResource("setup.exe")});
    ASSERT_EQ(e2e::runProgram(executable, "-q", downloads), 0);
    EXPECT_EQ(ranWith(downloads, 60), "\"" + (downloads / "setup_1.exe").string() + "\"");
    EXPECT_FALSE(fs::exists(downloads / "setup_2.exe")) << "the self-extractor ran again";
}

// A root as destination is the root, not the current folder of its drive.
TEST_F(QuietExtraction, RootDestinationExtractsIntoTheRoot) {
    char windows[MAX_PATH];
    GetWindowsDirectoryA(windows, MAX_PATH);
    const std::string root = std::string(windows, 3);  // "C:\"
    const std::string name = "zipsfx-e2e-root-" + std::to_string(GetCurrentProcessId());
    // The current folder lies on the same drive, where "C:" alone would lead.
    const fs::path current = fs::path(root) / (name + "-current");
    fs::create_directories(current);
    const fs::path executable = temp.native() / "sfx.exe";
    e2e::makeMarkedExecutable(executable, testzip::build({testzip::Entry(name + ".txt", "root")}),
                              {e2e::destinationResource(4, root), std::nullopt});
    EXPECT_EQ(e2e::runProgram(executable, "-q", current), 0);
    const bool inRoot = fs::exists(fs::path(root) / (name + ".txt"));
    const bool inCurrent = fs::exists(current / (name + ".txt"));
    fs::remove(fs::path(root) / (name + ".txt"));
    fs::remove_all(current);
    EXPECT_TRUE(inRoot) << "nothing in " << root;
    EXPECT_FALSE(inCurrent) << "extracted into the current folder of the drive";
}

// A self-extractor of over a gigabyte: the archive's central directory stands behind a gap of
// 1.75 GiB (a sparse file), which the locator, mapping only the first 512 KiB, does not mind.
// A view of the whole file finds no room in a 32-bit process (under Wine here from about
// 1.25 GiB on); the gap stays below 2 GiB, where 32-bit file positions end.
TEST_F(QuietExtraction, SelfExtractorOfOverAGigabyteRuns) {
    constexpr std::uint64_t GAP = 7ull << 28;
    if (fs::space(temp.native()).available < GAP + (64u << 20)) {
        GTEST_SKIP() << "not enough free disk space for a self-extractor of 1.75 GiB";
    }
    const fs::path destination = dir("dest");
    std::string archive = testzip::build({testzip::Entry("a.txt", "alpha")});
    // The end record (no comment) closes the archive; its central directory offset is at 16.
    const std::size_t end = archive.size() - 22;
    std::uint32_t directory = 0;
    for (int i = 3; i >= 0; --i)
        directory = directory << 8 | static_cast<unsigned char>(archive[end + 16 + i]);
    const std::uint32_t moved = directory + static_cast<std::uint32_t>(GAP);
    for (int i = 0; i < 4; ++i) archive[end + 16 + i] = static_cast<char>(moved >> (8 * i));
    const fs::path executable = temp.native() / "sfx.exe";
    e2e::makeMarkedExecutable(executable, archive.substr(0, directory),
                              {e2e::destinationResource(4, destination.string()), std::nullopt});
    {
        std::fstream file(executable, std::ios::in | std::ios::out | std::ios::binary);
        file.seekp(0, std::ios::end);
        file.seekp(static_cast<std::streamoff>(GAP), std::ios::cur);
        file.write(archive.data() + directory,
                   static_cast<std::streamsize>(archive.size() - directory));
        ASSERT_TRUE(file.good()) << "cannot write the large self-extractor";
    }
    ASSERT_GT(fs::file_size(executable), GAP);
    EXPECT_EQ(e2e::runProgram(executable, "-q", temp.native()), 0);
    EXPECT_EQ(testsupport::readFile(destination / "a.txt"), "alpha");
}

TEST_F(QuietExtraction, StubsOwnFileHoldsNoMarker) {
    const std::string stub = testsupport::readFile(e2e::stubPath());
    EXPECT_EQ(stub.find(testsupport::ARCHIVE_MARKER), std::string::npos);
    EXPECT_LT(stub.size(), 512u * 1024u) << "the marker must stand below 512 KiB";
}

}  // namespace
