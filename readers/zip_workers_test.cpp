// Extraction with workers against extraction on one thread: for real archives and for crafted
// ones that fail part-way, the tree (names, bytes, times, attributes) and the outcome (the
// exception's class, kind and message) must be the same whatever the number of workers; a
// stop request removes every file still being written; the notifications keep their meaning.
// The stress test runs the corpus many times with random delays in the file calls.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "errors/corvalt5_exception.h"
#include "readers/format_readers.h"
#include "readers/zip_entry_pool.h"
#include "tests/support/test_failures.h"
#include "tests/support/test_support.h"
#include "tests/support/test_zip_builder.h"

#ifndef _WIN32
#include "platform/posix/faults.h"
#endif

namespace engine5 {
namespace {

namespace fs = std::filesystem;
using testzip::Entry;

// Sets the number of workers for the scope, and back to one.
class Workers {
public:
    explicit Workers(unsigned count) { setExtractionWorkers(count); }
    ~Workers() { setExtractionWorkers(1); }
    Workers(const Workers&) = delete;
    Workers& operator=(const Workers&) = delete;
};

struct Item {
    bool folder = false;
    std::string bytes;
    fs::file_time_type time;
    fs::perms permissions;
    bool operator==(const Item& other) const {
        return folder == other.folder && bytes == other.bytes && time == other.time &&
               permissions == other.permissions;
    }
};

struct Outcome {
    // A folder the archive gives no time keeps the time a file was last made in it: one
    // after this, which differs from run to run.
    fs::file_time_type started;
    testsupport::Failure failure;
    std::map<std::string, Item> tree;
};

std::map<std::string, Item> treeOf(const fs::path& root) {
    std::map<std::string, Item> tree;
    for (const auto& found : fs::recursive_directory_iterator(root)) {
        Item item;
        item.folder = found.is_directory();
        if (!item.folder) item.bytes = testsupport::readFile(found.path());
        item.time = fs::last_write_time(found.path());
        item.permissions = fs::status(found.path()).permissions();
        tree[fs::relative(found.path(), root).generic_u8string()] = item;
    }
    return tree;
}

// Open, decode, close, as the application drives the engine; `onProgress` answers progress.
Outcome extract(const fs::path& archive, unsigned workers,
                bool (*onProgress)(std::uint32_t, void*) = nullptr, void* userData = nullptr) {
    const Workers count(workers);
    testsupport::TempDir destination;
    Engine engine(createFormatReader);
    if (onProgress != nullptr) engine.progress.connect(onProgress, userData);
    engine.destination.set(destination.path());
    Outcome outcome;
    testsupport::writeFile(destination.native() / ".now", "");
    outcome.started = fs::last_write_time(destination.native() / ".now");
    fs::remove(destination.native() / ".now");
    outcome.failure = testsupport::failureOf([&] {
        engine.open(testsupport::systemPath(archive));
        engine.decode();
    });
    engine.close();
    outcome.tree = treeOf(destination.native());
    return outcome;
}

std::string describe(const std::map<std::string, Item>& tree) {
    std::string names;
    for (const auto& [name, item] : tree) names += name + (item.folder ? "/ " : " ");
    return names;
}

void expectSame(const Outcome& one, const Outcome& many, const std::string& what) {
    EXPECT_EQ(one.failure, many.failure) << what;
    EXPECT_EQ(describe(one.tree), describe(many.tree)) << what;
    for (const auto& [name, item] : one.tree) {
        const auto found = many.tree.find(name);
        if (found == many.tree.end()) continue;
        const Item& other = found->second;
        if (item.folder && item.time >= one.started && other.folder && other.time >= many.started &&
            item.permissions == other.permissions)
            continue;
        EXPECT_TRUE(item == other)
            << what << ": " << name << " differs: folder " << item.folder << "/" << other.folder
            << ", bytes " << (item.bytes == other.bytes) << ", time "
            << (item.time - other.time).count() << ", permissions "
            << static_cast<unsigned>(item.permissions) << "/"
            << static_cast<unsigned>(other.permissions);
    }
}

std::vector<fs::path> corpusArchives() {
    std::vector<fs::path> archives;
    if (!fs::is_directory(testsupport::corpusDir())) return archives;
    for (const auto& item : fs::recursive_directory_iterator(testsupport::corpusDir())) {
        if (!item.is_regular_file()) continue;
        const std::string relative =
            fs::relative(item.path(), testsupport::corpusDir()).generic_string();
        if (relative.find('/') == std::string::npos) continue;  // the tables and README
        archives.push_back(item.path());
    }
    std::sort(archives.begin(), archives.end());
    return archives;
}

fs::path writeArchive(const testsupport::TempDir& folder, const std::string& bytes) {
    const fs::path path = folder.native() / "test.zip";
    testsupport::writeFile(path, bytes);
    return path;
}

// Many files, so that several are under way at once, some larger than a progress report.
std::vector<Entry> manyFiles(std::size_t count) {
    std::vector<Entry> entries;
    for (std::size_t i = 0; i < count; ++i) {
        std::string data(i % 5 == 0 ? 70000 + i : 10 + i, static_cast<char>('a' + i % 26));
        // One stored Deflate block holds at most 65,535 bytes.
        Entry entry("d" + std::to_string(i % 3) + "/f" + std::to_string(i) + ".txt", data,
                    i % 2 == 0 && data.size() < 65535 ? 8 : 0);
        entries.push_back(entry);
    }
    return entries;
}

TEST(ZipWorkers, CorpusExtractsToTheSameTreeAndOutcomeAsOneThread) {
    const std::vector<fs::path> archives = corpusArchives();
    if (archives.empty()) GTEST_SKIP() << "no corpus at " << testsupport::corpusDir();
    for (const fs::path& archive : archives) {
        const Outcome one = extract(archive, 1);
        for (const unsigned workers : {2u, 4u})
            expectSame(one, extract(archive, workers),
                       archive.filename().string() + " with " + std::to_string(workers));
    }
}

// A failure part-way, wherever it is: the files before it stay whole, nothing after it is
// left, and the failure reported is the first in archive order.
TEST(ZipWorkers, AFailurePartWayLeavesWhatOneThreadLeaves) {
    struct Case {
        const char* what;
        std::vector<std::size_t> badCrc;  // entries whose CRC-32 is wrong
        std::size_t badHeader;            // an entry whose local header is damaged, or none
    };
    const std::size_t NONE = ~std::size_t{0};
    const Case cases[] = {
        {"a CRC mismatch in the middle", {13}, NONE},
        {"two CRC mismatches: the first one counts", {9, 21}, NONE},
        {"a CRC mismatch in a large entry after small ones", {25}, NONE},
        {"a CRC mismatch in the first entry", {0}, NONE},
        {"a damaged local header, found by the planner", {}, 17},
        {"a CRC mismatch before a damaged local header", {15}, 17},
        {"a damaged local header before a CRC mismatch", {20}, 12},
    };
    for (const Case& c : cases) {
        std::vector<Entry> entries = manyFiles(40);
        for (std::size_t bad : c.badCrc) entries[bad].crc = testzip::crc32(entries[bad].data) ^ 1;
        std::string archive = testzip::build(entries);
        if (c.badHeader != NONE) {
            // The n-th local header's signature.
            std::size_t at = 0;
            for (std::size_t n = 0; n <= c.badHeader; ++n)
                at = archive.find(std::string("PK\x03\x04", 4), n == 0 ? 0 : at + 4);
            archive[at + 2] = 'X';
        }
        testsupport::TempDir folder;
        const fs::path path = writeArchive(folder, archive);
        const Outcome one = extract(path, 1);
        ASSERT_NE(one.failure.type, "(nothing thrown)") << c.what;
        for (const unsigned workers : {2u, 3u, 8u})
            expectSame(one, extract(path, workers),
                       std::string(c.what) + " with " + std::to_string(workers) + " workers");
    }
}

// A large first entry that fails while the other workers have long written the small files
// after it, many more than there are jobs under way at a time, in folders of their own: none
// of them stays, nor their folders, as on one thread; without the failure all of them do.
TEST(ZipWorkers, AFailingLargeEntryTakesTheFilesWrittenPastItAway) {
    for (const bool failing : {true, false}) {
        std::vector<Entry> entries;
        entries.emplace_back("large/first.bin", std::string(16 << 20, 'L'), 0);
        if (failing) entries[0].crc = testzip::crc32(entries[0].data) ^ 1;
        for (int i = 0; i < 300; ++i)
            entries.emplace_back("s" + std::to_string(i / 30) + "/f" + std::to_string(i) + ".txt",
                                 std::string(20 + i, static_cast<char>('a' + i % 26)), 8);
        testsupport::TempDir folder;
        const fs::path path = writeArchive(folder, testzip::build(entries));
        const Outcome one = extract(path, 1);
        ASSERT_EQ(one.failure.type, failing ? "corvalt5::exception::BadData" : "(nothing thrown)");
        EXPECT_EQ(one.tree.count("s0/f0.txt"), failing ? 0u : 1u);
        for (const unsigned workers : {2u, 4u})
            expectSame(one, extract(path, workers),
                       std::string(failing ? "failing" : "whole") + " with " +
                           std::to_string(workers) + " workers");
    }
}

// A handler that may keep a partly written file is asked as one thread asks it.
TEST(ZipWorkers, APartialOutputRemovalHandlerIsAskedAsOnOneThread) {
    std::vector<Entry> entries = manyFiles(12);
    entries[7].crc = testzip::crc32(entries[7].data) ^ 1;
    testsupport::TempDir folder;
    const fs::path path = writeArchive(folder, testzip::build(entries));
    const Workers count(4);
    testsupport::TempDir destination;
    Engine engine(createFormatReader);
    int asked = 0;
    engine.partialOutputRemoval.connect(
        [](void* asked) {
            ++*static_cast<int*>(asked);
            return false;
        },
        &asked);
    engine.destination.set(destination.path());
    engine.open(testsupport::systemPath(path));
    EXPECT_EQ(testsupport::failureOf([&] { engine.decode(); }).type,
              "corvalt5::exception::BadData");
    engine.close();
    EXPECT_EQ(asked, 1);
    // Kept, as the handler asked, and nothing after it made.
    EXPECT_EQ(testsupport::readFile(destination.native() / entries[7].name), entries[7].data);
    EXPECT_FALSE(fs::exists(destination.native() / entries[8].name));
}

#ifndef _WIN32
// A disk that fills up part-way through one file, the others writing at the same time.
TEST(ZipWorkers, ADiskFullPartWayLeavesNoPartialFile) {
    testsupport::TempDir folder;
    const fs::path path = writeArchive(folder, testzip::build(manyFiles(30)));
    for (const unsigned workers : {1u, 4u}) {
        standin::injectWriteFault(standin::WriteFault::DiskFull, 300000);
        const Outcome outcome = extract(path, workers);
        standin::clearFaults();
        // Which file meets the full disk depends on how the writers took turns.
        EXPECT_NE(outcome.failure.type, "(nothing thrown)") << workers;
        const std::vector<Entry> entries = manyFiles(30);
        // Every file left is whole.
        for (const Entry& entry : entries) {
            const auto found = outcome.tree.find(entry.name);
            if (found != outcome.tree.end()) {
                EXPECT_EQ(found->second.bytes, entry.data) << entry.name << ", " << workers;
            }
        }
    }
}
#endif

#ifndef _WIN32
// A stop request while workers are busy (slowed by delays in the file calls, so that the
// request comes while they write): an Evacuation, and every file left is whole.
TEST(ZipWorkers, AStopRequestRemovesEveryFileStillBeingWritten) {
    std::vector<Entry> entries;
    for (int i = 0; i < 12; ++i)
        entries.emplace_back("big" + std::to_string(i) + ".bin",
                             std::string(600000 + i, static_cast<char>('k' + i)), 0);
    testsupport::TempDir folder;
    const fs::path path = writeArchive(folder, testzip::build(entries));
    for (const unsigned workers : {1u, 4u}) {
        standin::injectDelays(4000);
        const Outcome outcome = extract(
            path, workers, [](std::uint32_t position, void*) { return position < 1500000; });
        standin::clearFaults();
        EXPECT_EQ(outcome.failure.type, "corvalt5::exception::Evacuation") << workers;
        EXPECT_LT(outcome.tree.size(), entries.size()) << workers;
        for (const Entry& entry : entries) {
            const auto found = outcome.tree.find(entry.name);
            if (found != outcome.tree.end()) {
                EXPECT_EQ(found->second.bytes, entry.data) << entry.name << ", " << workers;
            }
        }
    }
}
#endif

// The shell's view: itemFinished once per file written, in archive order after the file's
// own itemApproval; progress grows and ends at the archive's total.
TEST(ZipWorkers, NotificationsKeepTheirMeaning) {
    struct Log {
        Engine* engine = nullptr;
        std::vector<std::string> approved;
        std::size_t finished = 0;
        bool finishedBeforeApproval = false;
        std::uint32_t lastPosition = 0;
        bool backwards = false;
    };
    const std::vector<Entry> entries = manyFiles(30);
    std::uint32_t total = 0;
    for (const Entry& entry : entries) total += static_cast<std::uint32_t>(entry.data.size());
    testsupport::TempDir folder;
    const fs::path path = writeArchive(folder, testzip::build(entries));
    for (const unsigned workers : {1u, 4u}) {
        const Workers count(workers);
        testsupport::TempDir destination;
        Engine engine(createFormatReader);
        Log log;
        log.engine = &engine;
        engine.itemApproval.connect(
            [](std::uint32_t, void* data) {
                auto& log = *static_cast<Log*>(data);
                log.approved.push_back(log.engine->currentFile.read().name.read());
                return true;
            },
            &log);
        engine.itemFinished.connect(
            [](void* data) {
                auto& log = *static_cast<Log*>(data);
                if (++log.finished > log.approved.size()) log.finishedBeforeApproval = true;
            },
            &log);
        engine.progress.connect(
            [](std::uint32_t position, void* data) {
                auto& log = *static_cast<Log*>(data);
                if (position < log.lastPosition) log.backwards = true;
                log.lastPosition = position;
                return true;
            },
            &log);
        engine.destination.set(destination.path());
        engine.open(testsupport::systemPath(path));
        engine.decode();
        engine.close();
        EXPECT_EQ(log.approved.size(), entries.size()) << workers;
        EXPECT_EQ(log.finished, entries.size()) << workers;
        EXPECT_FALSE(log.finishedBeforeApproval) << workers;
        EXPECT_FALSE(log.backwards) << workers;
        // One thread reports no progress after the small files at the end.
        EXPECT_LE(log.lastPosition, total) << workers;
        if (workers > 1) {
            EXPECT_EQ(log.lastPosition, total);
        }
        for (std::size_t i = 0; i < entries.size(); ++i)
            EXPECT_EQ(log.approved[i], destination.path(entries[i].name)) << workers;
    }
}

#ifndef _WIN32
// The corpus again and again with workers and random delays in every file call, so that the
// jobs meet in ever other orders: each run's tree and outcome must be one thread's. Runs the
// corpus ZIPSFX_STRESS_RUNS times (50 unless set).
TEST(ZipWorkersStress, CorpusWithRandomDelaysMatchesOneThreadEveryTime) {
    const std::vector<fs::path> archives = corpusArchives();
    if (archives.empty()) GTEST_SKIP() << "no corpus at " << testsupport::corpusDir();
    const char* runsGiven = std::getenv("ZIPSFX_STRESS_RUNS");
    const int runs = runsGiven != nullptr ? std::atoi(runsGiven) : 50;
    std::vector<Outcome> expected;
    for (const fs::path& archive : archives) expected.push_back(extract(archive, 1));
    standin::injectDelays(200);
    for (int run = 0; run < runs; ++run) {
        const unsigned workers = 2 + run % 3;
        for (std::size_t i = 0; i < archives.size(); ++i)
            expectSame(expected[i], extract(archives[i], workers),
                       archives[i].filename().string() + ", run " + std::to_string(run));
        if (HasFailure()) break;
    }
    standin::clearFaults();
}
#endif

}  // namespace
}  // namespace engine5
