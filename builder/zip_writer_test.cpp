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

#include "builder/entry_compressor.h"
#include "builder/zip_writer.h"
#include "codecs/method_table.h"
#include "codecs/crc32.h"
#ifndef _WIN32
#include "tests/support/test_zip_tools.h"
#endif
#include "engine/engine.h"
#include "io/file.h"
#include "readers/format_readers.h"
#include "tests/support/test_failures.h"
#include "tests/support/test_support.h"

namespace {

namespace fs = std::filesystem;
using builder::ArchiveError;
using builder::archiveFolder;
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

// The LZMA entry of EntriesAreTheSameOnBothBuilds's lines.txt at level 9, as the host's
// encoder writes it.
constexpr std::size_t LZMA_ENTRY_SIZE = 25102;
constexpr std::uint32_t LZMA_ENTRY_CRC = 2534620370;

// What archiving the folder threw, if anything.
testsupport::Failure refusalOf(const fs::path& folder) {
    return testsupport::failureOf([&] { archiveFolder(folder.string(), Compression::Deflate, 6); });
}

// The refusal with this message.
testsupport::Failure refusal(const std::string& message) {
    return testsupport::failure<ArchiveError>(message);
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
        for (const char* name :
             {"B.txt", "a.txt", "zero.txt", "docs/readme.txt", "docs/nested/deeper/noise.bin",
              "docs/empty", "docs/nested/deeper", "docs/nested", "docs"})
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

const std::vector<std::string> EXPECTED_ORDER = {"B.txt",
                                                 "a.txt",
                                                 "docs/",
                                                 "docs/empty/",
                                                 "docs/nested/",
                                                 "docs/nested/deeper/",
                                                 "docs/nested/deeper/noise.bin",
                                                 "docs/readme.txt",
                                                 "zero.txt"};

// The stub's own engine extracts the archive to the same tree, under the stored names (no
// entry renamed: a folder's entry comes before its contents, so the stub never meets a folder
// it made itself as a name conflict), with each file's time back to the even second.
TEST_F(ZipWriterTree, OwnEngineExtractsTheSameTreeWithTheTimes) {
    setModificationTime(source() / "a.txt", MARCH_4_2021_050608 + ONE_SECOND);
    // The later methods too, once the stub decodes them and where this build writes them.
    for (Compression compression : {Compression::Deflate, Compression::Store, Compression::Lzma,
                                    Compression::Bzip2, Compression::Xz, Compression::Zstd}) {
        const builder::MethodChoice& method = builder::methodChoice(compression);
        if (!method.available || algorithm::decodableMethod(method.zipMethod) == nullptr) continue;
        SCOPED_TRACE(method.name);
        writeArchive(compression, method.defaultLevel);
        const fs::path out = work_.native() / method.name;
        fs::create_directories(out);

        std::vector<std::string> renamed;
        engine5::Engine engine(engine5::createFormatReader);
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
            // The DOS time has two-second steps; the UT field brings 05:06:09 back exactly.
            EXPECT_EQ(modificationTime(out / name),
                      name == "a.txt" ? MARCH_4_2021_050608 + ONE_SECOND : MARCH_4_2021_050608);
        }
    }
}

// The LZMA SDK's encoder is compiled for both builds from the same sources and makes the same
// bytes: on the host, Python's zipfile decodes them (and checks the CRC-32), so mksfx.exe's,
// under Wine, are checked against them here. An entry holds the SDK's version 9.22 and the
// size of the properties, 5, before them.
TEST(ZipWriterLzma, EntriesAreTheSameOnBothBuilds) {
    TempDir work;
    std::string lines;
    for (int i = 0; i < 30000; ++i) lines += "line " + std::to_string(i * 7919 % 100003) + "\n";
    writeFile(work.native() / "lines.txt", lines);
    const std::string archive = archiveFolder(work.native().string(), Compression::Lzma, 9);
    const std::string name = "lines.txt";
    const std::size_t header = archive.find(name) - 30;
    ASSERT_EQ(archive.substr(header, 4), "PK\x03\x04");
    auto field = [&](std::size_t at, int bytes) {
        std::uint32_t value = 0;
        for (int i = bytes - 1; i >= 0; --i)
            value = value << 8 | static_cast<unsigned char>(archive[header + at + i]);
        return value;
    };
    EXPECT_EQ(field(8, 2), 14u);  // the method
    const std::size_t data = header + 30 + field(26, 2) + field(28, 2);
    const std::string entry = archive.substr(data, field(18, 4));
    EXPECT_EQ(entry.substr(0, 4), std::string("\x09\x16\x05\x00", 4));
    const std::uint32_t crc = ~algorithm::Crc32::advance(
        0xFFFFFFFF, reinterpret_cast<const std::uint8_t*>(entry.data()), entry.size());
    EXPECT_EQ(entry.size(), LZMA_ENTRY_SIZE);
    EXPECT_EQ(crc, LZMA_ENTRY_CRC);
#ifndef _WIN32
    if (!ziptools::installed("python3")) return;
    const fs::path file = work.native() / "lzma.zip";
    writeFile(file, archive);
    EXPECT_EQ(ziptools::pythonTest(file), "ok");
#endif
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

using ziptools::CommandResult;
using ziptools::run;
using ziptools::shellQuoted;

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
        if (hadZone_)
            setenv("TZ", saved_.c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }

private:
    bool hadZone_ = false;
    std::string saved_;
};

// Extracts the archive into the folder `out`, which it makes, with the stub's own engine.
void extractWithTheStubsEngine(const fs::path& archive, const fs::path& out) {
    fs::create_directories(out);
    engine5::Engine engine(engine5::createFormatReader);
    engine.open(testsupport::systemPath(archive));
    engine.destination.set(testsupport::systemPath(out));
    engine.decode();
    engine.close();
}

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

// The MS-DOS fields keep local time in two-second steps within their range; the 0x5455 field
// has the exact UTC second from 1970 to 2038, and is left out beyond. Python reads both.
TEST_F(ZipWriterTreeInfoZip, TimesOutsideTheDosRangeAreClampedAndSecondsHalved) {
    const struct {
        const char* description;
        std::uint64_t fileTime;
        const char* stored;
        const char* unixTime;  // seconds since 1970 (Python's datetime), "-" for none
    } cases[] = {
        {"2021-03-04 05:06:09: two-second steps round down", MARCH_4_2021_050608 + ONE_SECOND,
         "20210304.050608", "1614834369"},
        {"2021-03-04 05:06:08.9: exact seconds round down too",
         MARCH_4_2021_050608 + ONE_SECOND * 9 / 10, "20210304.050608", "1614834368"},
        {"1975-06-01 12:00:00: before the first DOS date", 118153296000000000, "19800101.000000",
         "170856000"},
        {"1969-12-31 23:59:59: before the first UTC second the field holds", 116444735990000000,
         "19800101.000000", "-"},
        {"2107-12-31 23:59:59", 159992927990000000, "21071231.235958", "-"},
        {"2150-01-01 00:00:00: after the last DOS date", 173247552000000000, "21071231.235958",
         "-"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.description);
        setModificationTime(source() / "a.txt", c.fileTime);
        const std::vector<ziptools::PythonEntry> listed =
            ziptools::pythonEntries(writeArchive(Compression::Deflate, 6));
        ASSERT_EQ(listed.size(), EXPECTED_ORDER.size());
        EXPECT_EQ(listed[1].name, "a.txt");
        EXPECT_EQ(listed[1].dosTime, c.stored);
        EXPECT_EQ(listed[1].unixTime, c.unixTime);
        // The time field is the only extra field of an archive this small.
        const std::vector<unsigned> expectedIds =
            *c.unixTime == '-' ? std::vector<unsigned>{} : std::vector<unsigned>{0x5455};
        EXPECT_EQ(listed[1].extraIds, expectedIds);
    }
    // Info-ZIP shows the field as such, in local and central header alike.
    setModificationTime(source() / "a.txt", MARCH_4_2021_050608 + ONE_SECOND);
    const CommandResult verbose =
        run("zipinfo -v " + shellQuoted(writeArchive(Compression::Store, 6)) + " a.txt");
    for (const char* line :
         {"file last modified on (UT extra field modtime): 2021 Mar 4 05:06:09 UTC",
          "- A subfield with ID 0x5455 (universal time) and 5 data bytes.",
          "The local extra field has UTC/GMT modification time."})
        EXPECT_NE(verbose.output.find(line), std::string::npos) << line << "\n" << verbose.output;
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
        {"byte that is no UTF-8", {"\x8F.txt"}, "\x8F.txt", "is not valid UTF-8"},
        {"Latin-1 bytes, no UTF-8", {"caf\xE9.txt"}, "caf\xE9.txt", "is not valid UTF-8"},
        {"trailing dot", {"name."}, "name.", "ending in a dot or a space"},
        {"trailing space", {"dir /", "dir /x"}, "dir ", "ending in a dot or a space"},
        {"device name", {"CON"}, "CON", "takes for a device"},
        {"device name with an extension",
         {"docs/", "docs/nul.txt"},
         "docs/nul.txt",
         "takes for a device"},
        {"device name as a folder", {"Com1/", "Com1/x"}, "Com1", "takes for a device"},
        // "README.TXT" sorts first in byte order, so the clash is reported at the other.
        {"names differing in case only",
         {"Readme.txt", "README.TXT"},
         "Readme.txt",
         "only in letter case"},
        {"accented Latin names differing in case only",
         {"\xC3\x89t\xC3\xA9.txt", "\xC3\xA9t\xC3\xA9.txt"},
         "\xC3\xA9t\xC3\xA9.txt",
         "only in letter case"},
        {"Czech names differing in case only",
         {"\xC5\xBDlu\xC5\xA5ou\xC4\x8Dk\xC3\xBD", "\xC5\xBElu\xC5\xA5ou\xC4\x8Dk\xC3\xBD"},
         "\xC5\xBElu\xC5\xA5ou\xC4\x8Dk\xC3\xBD",
         "only in letter case"},
        {"Greek names differing in case only",
         {"\xCE\xA9\xCE\xB1", "\xCF\x89\xCE\xB1"},
         "\xCF\x89\xCE\xB1",
         "only in letter case"},
        {"Cyrillic names differing in case only",
         {"\xD0\x96\xD1\x83\xD0\xBA", "\xD0\xB6\xD1\x83\xD0\xBA"},
         "\xD0\xB6\xD1\x83\xD0\xBA",
         "only in letter case"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.description);
        TempDir work;
        const fs::path root = work.native() / "source";
        fs::create_directories(root);
        for (const std::string& file : c.files) {
            if (file.back() == '/')
                fs::create_directories(root / file);
            else
                writeFile(root / file, "x");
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

// Every name Windows cannot create is reported in one run, so all can be renamed at once;
// what lies below a refused folder is not listed again.
TEST(ZipWriterRefusals, EveryBadNameIsReportedAtOnce) {
    TempDir work;
    const fs::path root = work.native() / "source";
    fs::create_directories(root / "st*r");
    for (const char* file : {"a:b.txt", "ok.txt", "st*r/x?.txt", "what?.txt", "Readme", "README"})
        writeFile(root / file, "x");
    const testsupport::Failure refused = refusalOf(root);
    EXPECT_EQ(refused.type, "builder::ArchiveError") << refused;
    const std::string expected =
        root.string() + ": 4 names the stub cannot create as they are stored:\n  " +
        (root / "Readme").string() +
        ": the name \"Readme\" differs from \"README\" only in letter case, which Windows "
        "does not tell apart\n  " +
        (root / "a:b.txt").string() +
        ": the name \"a:b.txt\" contains \":\", which the stub cannot put in a file name\n  " +
        (root / "st*r").string() +
        ": the name \"st*r/\" contains \"*\", which the stub cannot put in a file name\n  " +
        (root / "what?.txt").string() +
        ": the name \"what?.txt\" contains \"?\", which the stub cannot put in a file name";
    EXPECT_EQ(refused.message, expected);
}

TEST(ZipWriterRefusals, LinksToFoldersAndSpecialFiles) {
    TempDir work;
    const fs::path root = work.native() / "source";
    fs::create_directories(root / "real");
    fs::create_directory_symlink(root / "real", root / "loop");
    EXPECT_EQ(refusalOf(root),
              refusal((root / "loop").string() +
                      ": is a link to a folder: mksfx stops, since it does not follow links to "
                      "folders (one could lead back above itself); replace the link by the "
                      "folder, or move it out"));
    fs::remove(root / "loop");
    fs::create_symlink(root / "missing", root / "dangling");
    EXPECT_EQ(refusalOf(root),
              refusal((root / "dangling").string() +
                      ": is a link to something that does not exist: mksfx stops; remove the "
                      "link"));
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

// The stub takes paths beyond the classic 259 units: a deep tree is archived with its names
// whole, and the stub's engine gives them back.
TEST(ZipWriterLimits, ADeepTreeBeyondTheClassicLimitIsArchivedWhole) {
    TempDir work;
    const fs::path root = work.native() / "source";
    std::string tree;
    for (int level = 0; level < 12; ++level)
        tree += std::string(50, static_cast<char>('a' + level)) + "/";
    const std::string name = tree + "deep.txt";
    fs::create_directories(root / tree);
    writeFile(root / fs::u8path(name), "deep");
    const fs::path archive = work.native() / "out.zip";
    writeFile(archive, archiveFolder(root.string(), Compression::Deflate, 6));
    const std::vector<Listed> listed = zipinfo(archive);
    ASSERT_EQ(listed.size(), 13u);
    EXPECT_EQ(listed.back().name, name);
    const fs::path out = work.native() / "out";
    extractWithTheStubsEngine(archive, out);
    EXPECT_EQ(readFile(out / fs::u8path(name)), "deep");
}

// Names beyond ASCII are stored with the UTF-8 flag, and the stub's engine gives them back
// letter for letter, those with bytes that code pages leave without a character included
// (Ï is C3 8F).
TEST(ZipWriterNames, Utf8NamesComeBackWhole) {
    TempDir work;
    const fs::path root = work.native() / "source";
    const std::vector<std::string> names = {u8"Žluťoučký kůň.txt", u8"Ï.txt", u8"日本語/説明.txt"};
    for (const std::string& name : names) {
        fs::create_directories((root / fs::u8path(name)).parent_path());
        writeFile(root / fs::u8path(name), name);
    }
    const fs::path archive = work.native() / "out.zip";
    writeFile(archive, archiveFolder(root.string(), Compression::Deflate, 6));
    const fs::path out = work.native() / "out";
    extractWithTheStubsEngine(archive, out);
    for (const std::string& name : names) EXPECT_EQ(readFile(out / fs::u8path(name)), name) << name;
    // Every entry's name is beyond ASCII: the first local header has the flag (bytes 6, 7).
    const std::string bytes = readFile(archive);
    EXPECT_EQ(static_cast<unsigned char>(bytes.at(7)) & 0x08, 0x08);
}

// The end of an archive as Python's struct reads it: the classic end record's counts and
// directory offset, and the ZIP64 end record's, when a locator stands before the end record.
struct EndRecords {
    unsigned classicEntries;
    unsigned long long classicOffset;
    bool hasZip64;
    unsigned long long zip64Entries;
    unsigned zip64VersionNeeded;
    unsigned long long zip64Offset;
};

EndRecords endRecordsOf(const fs::path& archive) {
    const char* script = R"(
import struct, sys
data = open(sys.argv[1], 'rb').read()
end = data.rfind(b'PK\x05\x06')
entries, size, offset = struct.unpack('<HII', data[end + 10:end + 20])
locator = data[end - 20:end]
if locator[:4] == b'PK\x06\x07':
    record = struct.unpack('<Q', locator[8:16])[0]
    assert data[record:record + 4] == b'PK\x06\x06'
    needed, = struct.unpack('<H', data[record + 14:record + 16])
    total, = struct.unpack('<Q', data[record + 32:record + 40])
    at, = struct.unpack('<Q', data[record + 48:record + 56])
    print(entries, offset, 1, total, needed, at)
else:
    print(entries, offset, 0, 0, 0, 0)
)";
    const CommandResult result = ziptools::runPython(script, shellQuoted(archive));
    EXPECT_EQ(result.exitCode, 0) << result.output;
    EndRecords end{};
    int hasZip64 = 0;
    std::istringstream(result.output) >> end.classicEntries >> end.classicOffset >> hasZip64 >>
        end.zip64Entries >> end.zip64VersionNeeded >> end.zip64Offset;
    end.hasZip64 = hasZip64 != 0;
    return end;
}

// 65,535 entries still fit the classic end record; one more takes the ZIP64 end record and
// its locator, with the classic count marked. The entries themselves need no ZIP64 fields.
TEST(ZipWriterZip64, MoreThan65535EntriesTakeTheZip64EndRecord) {
    TempDir work;
    const fs::path root = work.native() / "source";
    // 255 folders of 256 files: 65,535 entries.
    for (int folder = 0; folder < 255; ++folder) {
        const fs::path dir = root / ("d" + std::to_string(1000 + folder));
        fs::create_directories(dir);
        for (int file = 0; file < 256; ++file)
            writeFile(dir / ("f" + std::to_string(1000 + file)), "");
    }
    const fs::path archive = work.native() / "out.zip";
    const struct {
        const char* description;
        unsigned long long entries;
        bool zip64;
    } cases[] = {{"65,535 entries", 65535, false}, {"65,536 entries", 65536, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.description);
        if (c.zip64) writeFile(root / "last.txt", "the 65,536th entry\n");
        writeFile(archive, archiveFolder(root.string(), Compression::Deflate, 6));

        const EndRecords end = endRecordsOf(archive);
        EXPECT_EQ(end.hasZip64, c.zip64);
        EXPECT_EQ(end.classicEntries, c.zip64 ? 0xFFFFu : 65535u);
        if (c.zip64) {
            EXPECT_EQ(end.zip64Entries, c.entries);
            EXPECT_EQ(end.zip64VersionNeeded, 45u);
            EXPECT_EQ(end.zip64Offset, end.classicOffset);  // the offset itself still fits
        }
        const CommandResult test = run("unzip -tqq " + shellQuoted(archive));
        EXPECT_EQ(test.exitCode, 0) << test.output;
        if (!c.zip64) continue;
        const std::vector<ziptools::PythonEntry> listed = ziptools::pythonEntries(archive);
        ASSERT_EQ(listed.size(), c.entries);
        EXPECT_EQ(listed.front().name, "d1000/");
        EXPECT_EQ(listed.back().name, "last.txt");
        // No entry is far enough or large enough for ZIP64 fields of its own.
        EXPECT_TRUE(std::none_of(
            listed.begin(), listed.end(),
            [](const ziptools::PythonEntry& entry) { return entry.versionNeeded == 45; }));
        const CommandResult sevenZip = run("7zz t " + shellQuoted(archive));
        EXPECT_EQ(sevenZip.exitCode, 0) << sevenZip.output;
        EXPECT_NE(sevenZip.output.find("Files: 65281"), std::string::npos) << sevenZip.output;
        EXPECT_NE(sevenZip.output.find("Folders: 255"), std::string::npos) << sevenZip.output;
    }
}

#endif  // _WIN32

}  // namespace
