// Real archives made by other tools: every one that Info-ZIP unzip extracts without any
// complaint must come out of our engine as the same tree, with the same bytes and the same
// modification times (to the format's two seconds). Archives holding an entry this system
// refuses by design (a method without a decoder, a later version, encryption) must extract nothing.
// On the host the test runs unzip itself (through tests/support/unzip-reference); under Wine,
// where unzip cannot be started, it reads the same script's results, prepared before the
// tests run.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "errors/corvalt5_exception.h"
#include "platform/utf.h"
#include "readers/format_readers.h"
#include "tests/support/test_support.h"
#include "tests/support/test_unzip_reference.h"

namespace engine5 {
namespace {

namespace fs = std::filesystem;

std::vector<fs::path> corpusArchives() {
    std::vector<fs::path> archives;
    for (const auto& item : fs::recursive_directory_iterator(testsupport::corpusDir())) {
        if (!item.is_regular_file()) continue;
        const std::string relative =
            fs::relative(item.path(), testsupport::corpusDir()).generic_string();
        if (relative.find('/') == std::string::npos) continue;  // the tables and README
        if (relative.rfind("zipinfo/", 0) == 0 || relative.rfind("raw-streams/", 0) == 0) continue;
        archives.push_back(item.path());
    }
    std::sort(archives.begin(), archives.end());
    return archives;
}

struct TreeItem {
    bool folder = false;
    std::string bytes;
    fs::file_time_type time;
};

std::map<std::string, TreeItem> readTree(const fs::path& root) {
    std::map<std::string, TreeItem> tree;
    for (const auto& item : fs::recursive_directory_iterator(root)) {
        if (item.is_symlink()) continue;
        TreeItem entry;
        entry.folder = item.is_directory();
        if (!entry.folder) {
            entry.bytes = testsupport::readFile(item.path());
            entry.time = fs::last_write_time(item.path());
        }
        tree[fs::relative(item.path(), root).generic_u8string()] = entry;
    }
    return tree;
}

// unzip (in a UTF-8 locale) writes UTF-8 names for the entries with the UTF-8 flag or a
// Unicode Path field, which are nearly all the names beyond ASCII in the corpus, and those
// compare with ours as they are. It writes the names it takes for code page 437 in ISO 8859-1,
// where we write UTF-8, and an odd few in bytes that are no UTF-8 at all (Debian's unzip reads
// the UTF-8 name of an MS-DOS entry of dotnet-runtime-assets__compat__net46_unicode.zip through
// code page 437), which Wine shows with U+FFFD: such names are left out.
bool isComparable(const std::string& name) {
    return utf::isUtf8(name) && name.find(u8"\uFFFD") == std::string::npos;
}

bool isAscii(const std::string& name) {
    return std::all_of(name.begin(), name.end(),
                       [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// What zipinfo -v says of each entry: whether it is a symbolic link, which unzip restores
// and this system writes as a file.
struct Listed {
    bool link = false;
};

std::map<std::string, Listed> listEntries(const testsupport::UnzipReference& reference) {
    std::map<std::string, Listed> entries;
    std::istringstream lines(testsupport::readFile(reference.zipinfoListing()));
    std::string line, name;
    bool nameNext = false;
    while (std::getline(lines, line)) {
        if (line.rfind("Central directory entry #", 0) == 0) {
            nameNext = true;
            continue;
        }
        if (nameNext && line.size() > 2 && line.rfind("  ", 0) == 0) {
            name = line.substr(2);
            nameNext = false;
            continue;
        }
        if (!name.empty()) entries[name];
    }
    std::istringstream links(testsupport::readFile(reference.linkListing()));
    while (std::getline(links, line)) {
        if (line.empty() || line[0] != 'l') continue;
        const auto last = line.find_last_of(' ');
        entries[line.substr(last + 1)].link = true;
    }
    return entries;
}

// The file's modification time in seconds since 1970, measured against the present moment so
// that no clock epoch has to be known.
long long modificationSeconds(fs::file_time_type time) {
    using namespace std::chrono;
    const auto age = fs::file_time_type::clock::now() - time;
    const auto now = system_clock::now().time_since_epoch();
    return duration_cast<seconds>(now - duration_cast<system_clock::duration>(age)).count();
}

// Runs our engine as the application does: open, decode, close.
void extractWithEngine(const fs::path& archive, const fs::path& destination) {
    Engine engine(engine5::createFormatReader);
    engine.destination.set(testsupport::systemPath(destination));
    engine.open(testsupport::systemPath(archive));
    try {
        engine.decode();
    } catch (...) {
        engine.close();
        throw;
    }
    engine.close();
}

#ifdef _WIN32
// Wine maps the Unix root to drive Z:.
fs::path preparedReferences() {
    std::string path = "Z:" ZIPSFX_UNZIP_REFERENCE;
    for (char& c : path)
        if (c == '/') c = '\\';
    return path;
}
#endif

// The peers' results for one archive of the corpus (no unzip.rc where there are none).
testsupport::UnzipReference unzipReference(const fs::path& archive, const fs::path& work) {
#ifdef _WIN32
    (void)work;
    return testsupport::UnzipReference(preparedReferences() /
                                       fs::relative(archive, testsupport::corpusDir()));
#else
    const auto quoted = [](const fs::path& path) { return "'" + path.string() + "'"; };
    const fs::path reference = work / "unzip";
    const std::string command =
        "sh '" ZIPSFX_UNZIP_REFERENCE_SCRIPT "' " + quoted(archive) + " " + quoted(reference);
    return testsupport::UnzipReference(std::system(command.c_str()) == 0 ? reference
                                                                         : work / "none");
#endif
}

bool referencesAvailable() {
#ifdef _WIN32
    return fs::exists(preparedReferences() / "complete");
#else
    return std::system("unzip -v >/dev/null 2>&1") == 0;
#endif
}

TEST(ZipCorpus, ExtractsLikeInfoZipUnzip) {
    ZIPSFX_REQUIRE_CORPUS();
    if (!referencesAvailable()) GTEST_SKIP() << "no unzip results to compare with";
    int compared = 0;
    int refused = 0;
    for (const fs::path& archive : corpusArchives()) {
        SCOPED_TRACE(archive.string());
        testsupport::TempDir work;
        const testsupport::UnzipReference reference = unzipReference(archive, work.native());
        if (reference.unzipCode() != 0) continue;  // unzip complained
        const fs::path actual = work.native() / "ours";
        fs::create_directories(actual);

        try {
            extractWithEngine(archive, actual);
        } catch (const corvalt5::exception::UnsupportedMethod& refusal) {
            // A method without a decoder is named ("... method 98 (PPMd) in zip reader").
            const std::string& message = refusal.message();
            EXPECT_EQ(message.rfind("unsupported compression method ", 0), 0u) << message;
            EXPECT_EQ(message.substr(message.size() - 14), " in zip reader") << message;
            EXPECT_TRUE(fs::is_empty(actual));
            ++refused;
            continue;
        } catch (const generic::exception& failure) {
            ADD_FAILURE() << failure.kind() << ": " << failure.message();
            continue;
        }

        const auto listed = listEntries(reference);
        auto theirs = readTree(reference.tree());
        auto ours = readTree(actual);
        const std::map<std::string, std::int64_t> sevenZipTimes = reference.sevenZipTimes();
        // Links are left out on both sides (under Wine, unzip's links look like files).
        for (const auto& [name, entry] : listed) {
            if (!entry.link) continue;
            ours.erase(name);
            theirs.erase(name);
        }
        EXPECT_EQ(ours.size(), theirs.size());
        for (const auto& [name, item] : theirs) {
            if (!isComparable(name)) continue;
            const auto found = ours.find(name);
            if (found == ours.end()) {
                ADD_FAILURE() << "missing " << name;
                continue;
            }
            EXPECT_EQ(found->second.folder, item.folder) << name;
            if (item.folder) continue;
            EXPECT_EQ(found->second.bytes, item.bytes) << name;
            // The time is the one a peer gave the file: unzip takes the UT field's exact time,
            // else the DOS time; 7-Zip takes the NTFS field's, else the UT field's. Where the
            // two disagree (an NTFS field) ours is 7-Zip's, as Windows extractors do.
            const long long time = modificationSeconds(found->second.time);
            const long long unzipTime = modificationSeconds(item.time);
            const auto sevenZip = sevenZipTimes.find(name);
            const bool matchesUnzip = std::llabs(time - unzipTime) <= 1;
            const bool matchesSevenZip =
                sevenZip != sevenZipTimes.end() && std::llabs(time - sevenZip->second) <= 1;
            EXPECT_TRUE(matchesUnzip || matchesSevenZip)
                << name << ": " << time << ", unzip " << unzipTime << ", 7-Zip "
                << (sevenZip != sevenZipTimes.end() ? sevenZip->second : -1);
        }
        ++compared;
    }
    // The corpus holds 45 archives that unzip takes without complaint; a handful would mean
    // a broken setup rather than a working comparison.
    EXPECT_GT(compared, 20);
    RecordProperty("compared", compared);
    RecordProperty("refused", refused);
}

// Every archive of the corpus, the broken ones included: our engine either extracts it or
// refuses it with a member of the exception family, and writes nothing outside its folder.
TEST(ZipCorpus, EveryArchiveEndsCleanlyUnderItsDestination) {
    ZIPSFX_REQUIRE_CORPUS();
    for (const fs::path& archive : corpusArchives()) {
        SCOPED_TRACE(archive.string());
        testsupport::TempDir work;
        const fs::path destination = work.native() / "out";
        fs::create_directories(destination);
        try {
            extractWithEngine(archive, destination);
        } catch (const generic::exception&) {
            // A clean refusal.
        }
        for (const auto& item : fs::directory_iterator(work.native()))
            EXPECT_EQ(item.path().filename(), "out");
    }
}

// A Gradle jar that lists the file META-INF/LICENSE, then the folder META-INF/license/ with
// files in it: where letter case is ignored the folder meets the file and takes a numbered
// variant, and all of its files go there. Every file of the jar comes out.
TEST(ZipCorpus, AJarWithAFolderNamedLikeAFileExtractsEveryFile) {
    ZIPSFX_REQUIRE_CORPUS();
    const std::string jarName = "cloud-pubsub-emulator-0.8.20-all.jar";
    fs::path jar;
    for (const auto& item : fs::recursive_directory_iterator(testsupport::corpusDir()))
        if (item.path().filename() == jarName) jar = item.path();
    if (jar.empty()) GTEST_SKIP() << jarName << " is not in the corpus";
    Engine engine(engine5::createFormatReader);
    std::uint32_t files = 0;
    engine.fileListed.connect(
        [](std::uint32_t, void* count) {
            ++*static_cast<std::uint32_t*>(count);
            return true;
        },
        &files);
    engine.open(testsupport::systemPath(jar));
    engine.scan();
    engine.close();
    testsupport::TempDir work;
    extractWithEngine(jar, work.native());
    std::uint32_t written = 0;
    for (const auto& item : fs::recursive_directory_iterator(work.native()))
        if (item.is_regular_file()) ++written;
    EXPECT_EQ(written, files);
    EXPECT_TRUE(fs::is_regular_file(work.native() / "META-INF" / "LICENSE"));
}

// Rows of a tab-separated table of the corpus, without its heading.
std::vector<std::vector<std::string>> readTable(const std::string& file) {
    std::vector<std::vector<std::string>> rows;
    std::istringstream lines(testsupport::readFile(testsupport::corpusDir() / file));
    std::string line;
    std::getline(lines, line);
    while (std::getline(lines, line)) {
        std::vector<std::string> fields(1);
        for (char c : line) {
            if (c == '\t') {
                fields.emplace_back();
            } else {
                fields.back() += c;
            }
        }
        rows.push_back(fields);
    }
    return rows;
}

// Listing through the engine's scan: the names the corpus tables give for each archive
// (folders without their slash, as listed) and the total of the uncompressed sizes.
TEST(ZipCorpus, ListsTheEntriesTheTablesGive) {
    ZIPSFX_REQUIRE_CORPUS();
    std::map<std::string, std::vector<std::string>> names;
    for (const auto& row : readTable("ENTRIES.tsv")) {
        std::string name = row.at(1);
        // A folder is listed without its last separator, a backslash as well as a slash.
        if (!name.empty() && (name.back() == '/' || name.back() == '\\')) name.pop_back();
        names[row.at(0)].push_back(name);
    }
    int listed = 0;
    for (const auto& row : readTable("MANIFEST.tsv")) {
        const std::string& file = row.at(0);
        SCOPED_TRACE(file);
        Engine engine(engine5::createFormatReader);
        std::vector<std::string> listedNames;
        struct Names {
            Engine* engine;
            std::vector<std::string>* names;
        } sink{&engine, &listedNames};
        engine.fileListed.connect(
            [](std::uint32_t, void* data) {
                auto* n = static_cast<Names*>(data);
                n->names->push_back(n->engine->currentFile.read().name.read());
                return true;
            },
            &sink);
        engine.folderListed.connect(
            [](std::uint32_t, void* data) {
                auto* n = static_cast<Names*>(data);
                n->names->push_back(n->engine->currentFolder.read().name.read());
                return true;
            },
            &sink);
        try {
            engine.open(testsupport::systemPath(testsupport::corpusDir() / file));
            engine.scan();
            engine.close();
        } catch (const generic::exception&) {
            engine.close();
            continue;  // broken on purpose, or refused: the other tests look at those
        }
        // The tables give names recoded for display; only plain ASCII ones compare as bytes.
        const auto asciiSorted = [](std::vector<std::string> list) {
            list.erase(std::remove_if(list.begin(), list.end(),
                                      [](const std::string& n) { return !isAscii(n); }),
                       list.end());
            std::sort(list.begin(), list.end());
            return list;
        };
        EXPECT_EQ(listedNames.size(), names[file].size());
        EXPECT_EQ(asciiSorted(listedNames), asciiSorted(names[file]));
        const std::string& total = row.at(12);
        if (!total.empty() && std::all_of(total.begin(), total.end(), ::isdigit)) {
            EXPECT_EQ(engine.archiveInfo.read().totalUncompressed.read(),
                      static_cast<std::uint32_t>(std::stoull(total)));
        }
        ++listed;
    }
    EXPECT_GT(listed, 50);
}

#ifndef _WIN32
// Deflate64 as 7-Zip writes it, built here from files whose matches need what Deflate lacks:
// a block repeated at 40,000 to 65,000 bytes (beyond Deflate's 32 KiB window) and long runs
// (lengths above 258). The engine extracts every entry to the same bytes.
TEST(ZipCorpus, SevenZipDeflate64ArchiveExtractsToItsFiles) {
    if (std::system("7zz i >/dev/null 2>&1") != 0) GTEST_SKIP() << "no 7zz to make the archive";
    testsupport::TempDir dir;
    const fs::path in = dir.native() / "in";
    fs::create_directories(in / "sub");
    std::mt19937 gen(64);
    const auto randomBytes = [&gen](std::size_t n) {
        std::string bytes;
        for (std::size_t i = 0; i < n; ++i) bytes.push_back(static_cast<char>(gen()));
        return bytes;
    };
    std::map<std::string, std::string> files;
    for (const std::size_t period : {40000u, 50000u, 65000u}) {
        const std::string block = randomBytes(period);
        files["far" + std::to_string(period) + ".bin"] = block + block + block.substr(0, 30000);
    }
    files["runs.txt"] = std::string(300000, 'r') + randomBytes(100) + std::string(70000, 's');
    {
        std::string text;
        while (text.size() < 400000) text += "line " + std::to_string(gen() % 5000) + " of text\n";
        files["sub/text.txt"] = text;
    }
    files["empty"] = "";
    for (const auto& [name, bytes] : files) testsupport::writeFile(in / name, bytes);
    const fs::path archive = dir.native() / "x.zip";
    const std::string make = "cd '" + in.string() + "' && 7zz a -tzip -mm=Deflate64 '" +
                             archive.string() + "' . >/dev/null 2>&1";
    ASSERT_EQ(std::system(make.c_str()), 0);
    const fs::path listing = dir.native() / "listing.txt";
    const std::string list =
        "7zz l -slt '" + archive.string() + "' > '" + listing.string() + "' 2>&1";
    ASSERT_EQ(std::system(list.c_str()), 0);
    const std::string listed = testsupport::readFile(listing);
    std::size_t deflate64 = 0;
    for (std::size_t at = listed.find("Method = Deflate64"); at != std::string::npos;
         at = listed.find("Method = Deflate64", at + 1))
        ++deflate64;
    ASSERT_GE(deflate64, files.size() - 1) << listed;  // all but the empty file

    const fs::path out = dir.native() / "out";
    fs::create_directories(out);
    Engine engine(engine5::createFormatReader);
    engine.destination.set(testsupport::systemPath(out));
    engine.open(testsupport::systemPath(archive));
    engine.decode();
    engine.close();
    for (const auto& [name, bytes] : files) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(fs::is_regular_file(out / name));
        EXPECT_TRUE(testsupport::readFile(out / name) == bytes);
    }
}
#endif

}  // namespace
}  // namespace engine5
