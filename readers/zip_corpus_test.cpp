// Real archives made by other tools: every one that Info-ZIP unzip extracts without any
// complaint must come out of our engine as the same tree, with the same bytes and the same
// modification times (to the format's two seconds). Archives holding an entry this system
// refuses by design (a method above 8, a version above 2.0, encryption) must extract nothing.
// unzip runs inside the test; where it cannot run (under Wine) the test is skipped.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "errors/corvalt5_exception.h"
#include "tests/support/test_support.h"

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
        if (relative.rfind("zipinfo/", 0) == 0 || relative.rfind("raw-streams/", 0) == 0)
            continue;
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
        TreeItem entry;
        entry.folder = item.is_directory();
        if (!entry.folder) {
            entry.bytes = testsupport::readFile(item.path());
            entry.time = fs::last_write_time(item.path());
        }
        tree[fs::relative(item.path(), root).generic_string()] = entry;
    }
    return tree;
}

std::string quoted(const fs::path& path) { return "'" + path.string() + "'"; }

// Runs our engine as the application does: open, decode, close.
void extractWithEngine(const fs::path& archive, const fs::path& destination) {
    Engine engine;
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

TEST(ZipCorpus, ExtractsLikeInfoZipUnzip) {
    ZIPSFX_REQUIRE_CORPUS();
#ifdef _WIN32
    GTEST_SKIP() << "unzip cannot be started from inside Wine";
#else
    if (std::system("unzip -v >/dev/null 2>&1") != 0) GTEST_SKIP() << "unzip is not installed";
    int compared = 0;
    int refused = 0;
    for (const fs::path& archive : corpusArchives()) {
        SCOPED_TRACE(archive.string());
        testsupport::TempDir work;
        const fs::path expected = work.native() / "unzip";
        const fs::path actual = work.native() / "ours";
        fs::create_directories(expected);
        fs::create_directories(actual);
        const std::string command = "unzip -qq -o " + quoted(archive) + " -d " +
                                    quoted(expected) + " >/dev/null 2>&1 </dev/null";
        if (std::system(command.c_str()) != 0) continue;  // unzip had something to say

        try {
            extractWithEngine(archive, actual);
        } catch (const corvalt5::exception::UnsupportedMethod& refusal) {
            EXPECT_EQ(refusal.message(), "unsupported compression method in zip reader");
            EXPECT_TRUE(fs::is_empty(actual));
            ++refused;
            continue;
        } catch (const generic::exception& failure) {
            ADD_FAILURE() << failure.kind() << ": " << failure.message();
            continue;
        }

        const auto theirs = readTree(expected);
        const auto ours = readTree(actual);
        std::vector<std::string> theirNames, ourNames;
        for (const auto& item : theirs) theirNames.push_back(item.first);
        for (const auto& item : ours) ourNames.push_back(item.first);
        EXPECT_EQ(ourNames, theirNames);
        for (const auto& [name, item] : theirs) {
            const auto found = ours.find(name);
            if (found == ours.end() || item.folder) continue;
            EXPECT_EQ(found->second.bytes, item.bytes) << name;
            const auto apart = found->second.time - item.time;
            EXPECT_LE(std::chrono::abs(apart), std::chrono::seconds(2)) << name;
        }
        ++compared;
    }
    // The corpus holds dozens of archives that unzip takes: a handful means a broken setup.
    EXPECT_GT(compared, 20);
    RecordProperty("compared", compared);
    RecordProperty("refused", refused);
#endif
}

}  // namespace
}  // namespace engine5
