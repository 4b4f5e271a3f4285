// The folder archiver. On both builds the system's own engine extracts what it wrote; on the
// host Info-ZIP checks it too: zipinfo lists what was stored (order, methods, MS-DOS times),
// unzip -t tests every CRC-32 and offset, and unzip extracts the same tree. Names that Windows
// cannot even create are refused on the host only, where such files can exist.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "builder/zip_writer.h"
#include "engine/engine.h"
#include "io/file.h"
#include "tests/support/test_failures.h"
#include "tests/support/test_support.h"

namespace {

namespace fs = std::filesystem;
using builder::archiveFolder;
using builder::ArchiveError;
using builder::Compression;
using testsupport::readFile;
using testsupport::TempDir;
using testsupport::writeFile;

// FILETIME values (100 ns units since 1601-01-01 UTC), worked out with Python's datetime.
constexpr std::uint64_t MARCH_4_2021_050608 = 132593079680000000;  // 2021-03-04 05:06:08
constexpr std::uint64_t ONE_SECOND = 10000000;

void setModificationTime(const fs::path& path, std::uint64_t fileTime) {
    io::File(testsupport::systemPath(path)).setModificationFileTime(fileTime);
}

std::uint64_t modificationTime(const fs::path& path) {
    return io::File(testsupport::systemPath(path)).modificationFileTime();
}

std::string randomBytes(std::size_t count) {
    std::mt19937 generator(12345);
    std::string bytes(count, '\0');
    for (char& c : bytes) c = static_cast<char>(generator() & 0xFF);
    return bytes;
}

std::string repeated(const std::string& text, int times) {
    std::string result;
    for (int i = 0; i < times; ++i) result += text;
    return result;
}

// What archiving the folder threw, if anything.
testsupport::Failure refusalOf(const fs::path& folder) {
    return testsupport::failureOf([&] { archiveFolder(folder.string(), Compression::Deflate, 6); });
}

// The refusal with this message.
testsupport::Failure refusal(const std::string& message) {
    return testsupport::standardFailure<ArchiveError>(message);
}

// A tree with nested folders, an empty folder, a zero-byte file, text that compresses and
// bytes that do not, and names whose byte order differs from their letter order. Every entry
// was last modified 2021-03-04 05:06:08 UTC.
class ZipWriterTree : public ::testing::Test {
protected:
    void SetUp() override {
        const fs::path root = source();
        fs::create_directories(root / "docs" / "empty");
        fs::create_directories(root / "docs" / "nested" / "deeper");
        writeFile(root / "B.txt", "upper case sorts first\n");
        writeFile(root / "a.txt", "a\n");
        writeFile(root / "zero.txt", "");
        writeFile(root / "docs" / "readme.txt", repeated("hello, self-extracting world\n", 200));
        writeFile(root / "docs" / "nested" / "deeper" / "noise.bin", randomBytes(5000));
        for (const char* name : {"B.txt", "a.txt", "zero.txt", "docs/readme.txt",
                                 "docs/nested/deeper/noise.bin", "docs/empty", "docs/nested/deeper",
                                 "docs/nested", "docs"})
            setModificationTime(root / name, MARCH_4_2021_050608);
    }

    fs::path source() const { return work_.native() / "source"; }
    fs::path archivePath() const { return work_.native() / "out.zip"; }

    fs::path writeArchive(Compression compression, int level) {
        writeFile(archivePath(), archiveFolder(source().string(), compression, level));
        return archivePath();
    }

    TempDir work_;
};

const std::vector<std::string> EXPECTED_ORDER = {
    "B.txt", "a.txt", "docs/", "docs/empty/", "docs/nested/", "docs/nested/deeper/",
    "docs/nested/deeper/noise.bin", "docs/readme.txt", "zero.txt"};

// The stub's own engine extracts the archive to the same tree, under the stored names (no
// entry renamed: a folder's entry comes before its contents, so the stub never meets a folder
// it made itself as a name conflict), with each file's time back to the even second.
TEST_F(ZipWriterTree, OwnEngineExtractsTheSameTreeWithTheTimes) {
    setModificationTime(source() / "a.txt", MARCH_4_2021_050608 + ONE_SECOND);
    for (Compression compression : {Compression::Deflate, Compression::Store}) {
        SCOPED_TRACE(compression == Compression::Store ? "stored" : "deflated");
        writeArchive(compression, 6);
        const fs::path out =
            work_.native() / (compression == Compression::Store ? "stored" : "deflated");
        fs::create_directories(out);

        std::vector<std::string> renamed;
        engine5::Engine engine;
        engine.outputRenamed.connect(
            [](const char* path, void* log) {
                static_cast<std::vector<std::string>*>(log)->push_back(path);
            },
            &renamed);
        engine.open(testsupport::systemPath(archivePath()));
        engine.destination.set(testsupport::systemPath(out));
        engine.decode();
        engine.close();

        EXPECT_TRUE(renamed.empty()) << renamed.front();
        std::vector<std::string> found;
        for (const auto& item : fs::recursive_directory_iterator(out)) {
            const std::string name = fs::relative(item.path(), out).generic_string();
            found.push_back(item.is_directory() ? name + "/" : name);
        }
        std::sort(found.begin(), found.end());
        EXPECT_EQ(found, EXPECTED_ORDER);
        for (const std::string& name : EXPECTED_ORDER) {
            if (name.back() == '/') continue;
            SCOPED_TRACE(name);
            EXPECT_EQ(readFile(out / name), readFile(source() / name));
            // Stored in two-second steps: 05:06:09 comes back as 05:06:08.
            EXPECT_EQ(modificationTime(out / name), MARCH_4_2021_050608);
        }
    }
}

TEST(ZipWriterRefusals, EmptyFolderAndBadLevel) {
    TempDir work;
    EXPECT_EQ(refusalOf(work.native()),
              refusal(work.native().string() +
                  ": the folder is empty; the stub cannot extract an archive without entries"));
    writeFile(work.native() / "a.txt", "a");
    for (int level : {0, 10}) {
        EXPECT_THROW(archiveFolder(work.native().string(), Compression::Deflate, level),
                     ArchiveError);
    }
}

#ifndef _WIN32

struct CommandResult {
    int exitCode;
    std::string output;
};

CommandResult run(const std::string& command) {
    CommandResult result{-1, {}};
    FILE* pipe = popen((command + " 2>&1").c_str(), "r");
    if (pipe == nullptr) return result;
    char buffer[4096];
    std::size_t got;
    while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
        result.output.append(buffer, got);
    const int status = pclose(pipe);
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

std::string shellQuoted(const fs::path& path) { return "'" + path.string() + "'"; }

// The archiver takes local time with the current offset of the time zone; the listings are
// compared in UTC, so that the stored MS-DOS fields read as the UTC times set above.
class UtcZone {
public:
    UtcZone() {
        const char* saved = std::getenv("TZ");
        hadZone_ = saved != nullptr;
        if (hadZone_) saved_ = saved;
        setenv("TZ", "UTC", 1);
        tzset();
    }
    ~UtcZone() {
        if (hadZone_) setenv("TZ", saved_.c_str(), 1);
        else unsetenv("TZ");
        tzset();
    }

private:
    bool hadZone_ = false;
    std::string saved_;
};

struct Listed {
    std::string method;    // zipinfo's short form: stor, defN, ...
    std::string dateTime;  // yyyymmdd.hhmmss
    std::string name;
};

// zipinfo -T: one line per entry, "perm version os size type method date.time name".
std::vector<Listed> zipinfo(const fs::path& archive) {
    const CommandResult result = run("zipinfo -T " + shellQuoted(archive));
    EXPECT_EQ(result.exitCode, 0) << result.output;
    std::vector<Listed> entries;
    std::istringstream lines(result.output);
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        std::string permissions, version, os, size, type, method, dateTime, name;
        if (!(fields >> permissions >> version >> os >> size >> type >> method >> dateTime))
            continue;
        if (dateTime.size() != 15 || dateTime[8] != '.') continue;
        std::getline(fields >> std::ws, name);
        entries.push_back({method, dateTime, name});
    }
    return entries;
}

class ZipWriterTreeInfoZip : public ZipWriterTree {
protected:
    UtcZone zone_;
};

TEST_F(ZipWriterTreeInfoZip, ListsEveryEntryInOrderWithItsMethodAndTime) {
    struct Mode {
        Compression compression;
        int level;
        const char* readmeMethod;
    };
    const Mode modes[] = {{Compression::Deflate, 6, "defN"},
                          {Compression::Deflate, 1, "defN"},
                          {Compression::Deflate, 9, "defN"},
                          {Compression::Store, 6, "stor"}};
    for (const Mode& mode : modes) {
        SCOPED_TRACE(std::string(mode.readmeMethod) + " level " + std::to_string(mode.level));
        const std::vector<Listed> listed = zipinfo(writeArchive(mode.compression, mode.level));
        ASSERT_EQ(listed.size(), EXPECTED_ORDER.size());
        for (std::size_t i = 0; i < listed.size(); ++i) {
            EXPECT_EQ(listed[i].name, EXPECTED_ORDER[i]);
            EXPECT_EQ(listed[i].dateTime, "20210304.050608") << listed[i].name;
            // Only the text compresses; noise and empty files and folders are stored.
            const bool compresses = listed[i].name == "docs/readme.txt";
            EXPECT_EQ(listed[i].method, compresses ? mode.readmeMethod : "stor") << listed[i].name;
        }

        const CommandResult test = run("unzip -t -q " + shellQuoted(archivePath()));
        EXPECT_EQ(test.exitCode, 0) << test.output;
    }
}

TEST_F(ZipWriterTreeInfoZip, UnzipExtractsTheSameTree) {
    for (Compression compression : {Compression::Deflate, Compression::Store}) {
        writeArchive(compression, 6);
        const fs::path out =
            work_.native() / (compression == Compression::Store ? "stored" : "deflated");
        const CommandResult extracted =
            run("unzip -q " + shellQuoted(archivePath()) + " -d " + shellQuoted(out));
        ASSERT_EQ(extracted.exitCode, 0) << extracted.output;
        for (const std::string& name : EXPECTED_ORDER) {
            SCOPED_TRACE(name);
            const fs::path original = source() / name;
            const fs::path copy = out / name;
            if (name.back() == '/') {
                EXPECT_TRUE(fs::is_directory(copy));
            } else {
                ASSERT_TRUE(fs::is_regular_file(copy));
                EXPECT_EQ(readFile(copy), readFile(original));
            }
        }
        EXPECT_TRUE(fs::is_empty(out / "docs" / "empty"));
    }
}

TEST_F(ZipWriterTreeInfoZip, TimesOutsideTheDosRangeAreClampedAndSecondsHalved) {
    const struct {
        const char* description;
        std::uint64_t fileTime;
        const char* stored;
    } cases[] = {
        {"2021-03-04 05:06:09: two-second steps round down", MARCH_4_2021_050608 + ONE_SECOND,
         "20210304.050608"},
        {"1975-06-01 12:00:00: before the first DOS date", 118153296000000000, "19800101.000000"},
        {"2107-12-31 23:59:59", 159992927990000000, "21071231.235958"},
        {"2150-01-01 00:00:00: after the last DOS date", 173247552000000000, "21071231.235958"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.description);
        setModificationTime(source() / "a.txt", c.fileTime);
        const std::vector<Listed> listed = zipinfo(writeArchive(Compression::Deflate, 6));
        ASSERT_EQ(listed.size(), EXPECTED_ORDER.size());
        EXPECT_EQ(listed[1].name, "a.txt");
        EXPECT_EQ(listed[1].dateTime, c.stored);
    }
}

// Every refusal names the offending file first and then the reason, in one line.
TEST(ZipWriterRefusals, NamesTheStubCannotExtractAsStored) {
    const struct {
        const char* description;
        std::vector<std::string> files;  // relative paths; a trailing '/' makes a folder
        const char* offender;            // relative path the message starts with
        const char* reason;              // part of the message
    } cases[] = {
        {"colon", {"ok.txt", "a:b.txt"}, "a:b.txt", "contains \":\""},
        {"question mark", {"what?.txt"}, "what?.txt", "contains \"?\""},
        {"asterisk in a folder name", {"st*r/", "st*r/x.txt"}, "st*r", "contains \"*\""},
        {"less-than", {"a<b"}, "a<b", "contains \"<\""},
        {"greater-than", {"a>b"}, "a>b", "contains \">\""},
        {"double quote", {"say\"hi\""}, "say\"hi\"", "contains \"\"\""},
        {"vertical bar", {"a|b"}, "a|b", "contains \"|\""},
        {"backslash", {"back\\slash"}, "back\\slash", "contains \"\\\""},
        {"control character", {"tab\there"}, "tab\there", "the control character 9"},
        {"byte the stub strips from names (UTF-8 of a capital I with diaeresis)",
         {"\xC3\x8F.txt"}, "\xC3\x8F.txt", "the byte 0x8F"},
        {"trailing dot", {"name."}, "name.", "ending in a dot or a space"},
        {"trailing space", {"dir /", "dir /x"}, "dir ", "ending in a dot or a space"},
        {"device name", {"CON"}, "CON", "takes for a device"},
        {"device name with an extension", {"docs/", "docs/nul.txt"}, "docs/nul.txt",
         "takes for a device"},
        {"device name as a folder", {"Com1/", "Com1/x"}, "Com1", "takes for a device"},
        // "README.TXT" sorts first in byte order, so the clash is reported at the other.
        {"names differing in case only", {"Readme.txt", "README.TXT"}, "Readme.txt",
         "only in letter case"},
        {"name longer than 256 characters",
         {std::string(200, 'd') + "/", std::string(200, 'd') + "/" + std::string(56, 'f')},
         "", "longer than 256 characters"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.description);
        TempDir work;
        const fs::path root = work.native() / "source";
        fs::create_directories(root);
        for (const std::string& file : c.files) {
            if (file.back() == '/') fs::create_directories(root / file);
            else writeFile(root / file, "x");
        }
        const testsupport::Failure refused = refusalOf(root);
        EXPECT_EQ(refused.type, "builder::ArchiveError") << refused;
        const std::string& message = refused.message;
        if (*c.offender != '\0') {
            EXPECT_EQ(message.rfind((root / c.offender).string() + ": ", 0), 0u) << message;
        }
        EXPECT_NE(message.find(c.reason), std::string::npos) << message;
        EXPECT_EQ(message.find('\n'), std::string::npos) << message;
    }
}

TEST(ZipWriterRefusals, LinksToFoldersAndSpecialFiles) {
    TempDir work;
    const fs::path root = work.native() / "source";
    fs::create_directories(root / "real");
    fs::create_directory_symlink(root / "real", root / "loop");
    EXPECT_EQ(refusalOf(root),
              refusal((root / "loop").string() + ": is a link to a folder, which is not archived"));
    fs::remove(root / "loop");
    fs::create_symlink(root / "missing", root / "dangling");
    EXPECT_EQ(refusalOf(root),
              refusal((root / "dangling").string() + ": is a link to something that does not exist"));
    fs::remove(root / "dangling");
    ASSERT_EQ(run("mkfifo " + shellQuoted(root / "pipe")).exitCode, 0);
    EXPECT_EQ(refusalOf(root),
              refusal((root / "pipe").string() + ": is neither a regular file nor a folder"));
}

TEST(ZipWriterLimits, NameOfExactly256CharactersAndLinkedFilesAreArchived) {
    TempDir work;
    const fs::path root = work.native() / "source";
    const std::string folder(200, 'd');
    const std::string file(55, 'f');  // 200 + '/' + 55 = 256 characters
    fs::create_directories(root / folder);
    writeFile(root / folder / file, "content");
    writeFile(work.native() / "outside.txt", "linked");
    fs::create_symlink(work.native() / "outside.txt", root / "link.txt");
    const fs::path archive = work.native() / "out.zip";
    writeFile(archive, archiveFolder(root.string(), Compression::Deflate, 6));
    const std::vector<Listed> listed = zipinfo(archive);
    ASSERT_EQ(listed.size(), 3u);
    EXPECT_EQ(listed[0].name, folder + "/");
    EXPECT_EQ(listed[1].name, folder + "/" + file);
    EXPECT_EQ(listed[2].name, "link.txt");
    const CommandResult content = run("unzip -p " + shellQuoted(archive) + " link.txt");
    EXPECT_EQ(content.output, "linked");
}

#endif  // _WIN32

}  // namespace
