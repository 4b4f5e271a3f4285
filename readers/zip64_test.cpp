// The ZIP reader through the engine: ZIP64 archives and entries.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <list>
#include <optional>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "errors/corvalt5_exception.h"
#include "io/file.h"
#include "readers/format_readers.h"
#include "readers/zip_reader.h"
#include "stream/seekable_input.h"
#include "tests/support/test_failures.h"
#include "tests/support/test_support.h"
#include "tests/support/test_zip_builder.h"
#include "tests/support/test_zip_extraction.h"

namespace engine5 {
namespace {

namespace fs = std::filesystem;
using testsupport::failure;
using testzip::Entry;
using namespace ziptest;

// ---- ZIP64 ----

TEST(ZipReaderZip64, ReadsTheZip64EndRecordAndFieldsWhereverOffsetsCountFrom) {
    std::vector<Entry> entries{{"dir/", ""},
                               {"dir/stored.txt", "stored bytes"},
                               {"deflated.txt", "deflated bytes", 8},
                               {"streamed.txt", "streamed bytes", 8, 0x0008, 45},
                               {"classic.txt", "no ZIP64 field"}};
    for (Entry& entry : entries) {
        if (entry.name == "classic.txt") continue;
        entry.zip64 = true;
        entry.versionNeeded = 45;
    }
    const struct {
        const char* description;
        std::string prefix;
        bool fromFileStart;
    } cases[] = {{"a plain archive", "", false},
                 {"behind a stub, offsets from the archive", std::string(12345, 's'), false},
                 {"behind a stub, offsets from the file", std::string(12345, 's'), true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.description);
        testzip::Options options;
        options.zip64 = true;
        options.prefix = c.prefix;
        options.offsetsFromFileStart = c.fromFileStart;
        Extraction e(testzip::build(entries, options), static_cast<std::uint32_t>(c.prefix.size()));
        e.run();
        EXPECT_EQ(e.tree(), (std::vector<std::string>{"classic.txt", "deflated.txt", "dir",
                                                      "dir/stored.txt", "streamed.txt"}));
        EXPECT_EQ(e.content("dir/stored.txt"), "stored bytes");
        EXPECT_EQ(e.content("deflated.txt"), "deflated bytes");
        EXPECT_EQ(e.content("streamed.txt"), "streamed bytes");
        EXPECT_EQ(e.content("classic.txt"), "no ZIP64 field");
        // The identifiers are the offsets of the ZIP64 fields.
        const std::size_t base = c.fromFileStart ? c.prefix.size() : 0;
        EXPECT_TRUE(e.has("folder dir " + std::to_string(base))) << e.events.front();
        EXPECT_EQ(e.totalAtStart, 12u + 14 + 14 + 14);
        EXPECT_EQ(e.events.back(), "decodeFinished");
    }
}

// Writers that stream (Info-ZIP's zip reading a pipe, Python's zipfile with force_zip64)
// state 4.5 for entries whose ZIP64 fields are in the local header alone, or that need none.
TEST(ZipReaderZip64, Version45EntriesWithoutCentralZip64FieldsAreRead) {
    Entry plain{"plain.txt", "plain", 0, 0, 45};
    Entry localOnly{"local.txt", "local", 8, 0, 0x032D};
    localOnly.localExtra = testzip::zip64Block({5, 10});
    std::string archive = testzip::build({plain, localOnly});
    // Mark the second local header's sizes as moved to its ZIP64 field.
    const std::size_t second = archive.find(std::string("PK\x03\x04", 4), 1);
    put32(archive, second + 18, 0xFFFFFFFF);
    put32(archive, second + 22, 0xFFFFFFFF);
    Extraction e(archive);
    e.run();
    EXPECT_EQ(e.content("plain.txt"), "plain");
    EXPECT_EQ(e.content("local.txt"), "local");
}

TEST(ZipReaderZip64, RefusalsAndDamage) {
    Entry zip64Entry{"a.txt", "a"};
    zip64Entry.zip64 = true;
    zip64Entry.versionNeeded = 45;
    const std::string multiPart =
        "expansion of segmented multi-part archives not supported by zip reader";
    struct Case {
        const char* description;
        std::string archive;
        std::string message;
    };
    std::vector<Case> cases;
    {
        testzip::Options options;
        options.zip64 = true;
        options.zip64DiskNumber = 1;
        cases.push_back(
            {"ZIP64 end record on disk 1", testzip::build({zip64Entry}, options), multiPart});
        options.zip64DiskNumber = 0;
        options.zip64TotalDisks = 2;
        cases.push_back(
            {"locator counts two disks", testzip::build({zip64Entry}, options), multiPart});
    }
    {
        testzip::Options options;
        options.zip64 = true;
        std::string archive = testzip::build({zip64Entry}, options);
        // The locator's offset of the ZIP64 end record, 12 bytes before the end record.
        const std::size_t locatorOffset = archive.size() - 22 - 20 + 8;
        put32(archive, locatorOffset, 5);
        cases.push_back({"locator pointing at no ZIP64 end record", archive,
                         "cannot locate the central directory in zip reader"});
    }
    {
        Entry entry = zip64Entry;
        entry.zip64 = false;
        entry.centralExtra = testzip::zip64Block({1});  // too short for three values
        std::string archive = testzip::build({entry});
        // Mark the central sizes and offset as moved.
        const std::size_t central = centralDirectoryStart(archive);
        for (std::size_t field : {20u, 24u, 42u}) put32(archive, central + field, 0xFFFFFFFF);
        cases.push_back({"ZIP64 field too short for what the header marks", archive,
                         "cannot locate a local header in zip reader"});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.description);
        Extraction e(c.archive);
        try {
            e.run();
            ADD_FAILURE() << "extracted";
        } catch (const generic::exception& caught) {
            EXPECT_EQ(caught.message(), c.message);
        }
        EXPECT_TRUE(e.tree().empty());
    }
}

// More entries than the classic end record can count. Only the last file is approved, so
// that the test writes one file while the reader still walks every entry.
TEST(ZipReaderZip64, MoreThan65535Entries) {
    constexpr std::uint32_t COUNT = 65537;
    std::vector<Entry> entries;
    entries.reserve(COUNT);
    for (std::uint32_t i = 0; i < COUNT; ++i) entries.emplace_back(std::to_string(i), "x");
    entries.back().data = "the last one";
    testzip::Options options;
    options.zip64 = true;
    Extraction e(testzip::build(entries, options));
    std::uint32_t approved = 0;
    std::uint32_t asked = 0;
    e.onItem = [&](std::uint32_t) { return ++asked == COUNT && ++approved > 0; };
    e.run();
    EXPECT_EQ(asked, COUNT);
    EXPECT_EQ(approved, 1u);
    EXPECT_EQ(std::count_if(e.events.begin(), e.events.end(),
                            [](const std::string& event) { return event.rfind("file ", 0) == 0; }),
              COUNT);
    EXPECT_EQ(e.tree(), std::vector<std::string>{"65536"});
    EXPECT_EQ(e.content("65536"), "the last one");
    EXPECT_EQ(e.totalAtStart, COUNT - 1 + 12);
}

// ---- hostile archives ----

// Every path under the temporary folder must be the archive or lie in the output folder.
// Everything in the temporary folder is the archive, a folder on the way to the destination,
// or lies under the destination.
void expectNothingOutside(const Extraction& e) {
    const fs::path destination = fs::relative(e.out, e.dir.native());
    for (const auto& item : fs::recursive_directory_iterator(e.dir.native())) {
        const fs::path relative = fs::relative(item.path(), e.dir.native());
        const auto [under, rest] =
            std::mismatch(destination.begin(), destination.end(), relative.begin(), relative.end());
        const bool onTheWay = rest == relative.end();  // the destination or a folder above it
        const bool inside = under == destination.end();
        EXPECT_TRUE(relative == "archive.zip" || onTheWay || inside) << relative.generic_string();
    }
}

// Deep enough that a name climbing four levels out of the destination still lands inside
// the temporary folder, where expectNothingOutside() sees it.
const fs::path DEEP_DESTINATION = "1/2/3/4/5/out";

TEST(ZipReaderHostile, EndsCleanlyAndWritesOnlyUnderTheDestination) {
    struct Case {
        std::string description;
        std::string archive;
        std::vector<std::string> expected;  // the files under the destination afterwards
    };
    std::vector<Case> cases;
    struct NameCase {
        const char* name;
        std::vector<std::string> expected;
    };
    const NameCase names[] = {
        {"../escape.txt", {"escape.txt"}},
        {"../../../../escape.txt", {"escape.txt"}},
        {"/abs.txt", {"abs.txt"}},
        {"\\abs.txt", {"abs.txt"}},
        {"C:\\Windows\\evil.txt", {"C/Windows/evil.txt"}},
        {"C:evil.txt", {"Cevil.txt"}},
        {"a/../../escape.txt", {"a/escape.txt"}},
        {"docs:stream", {"docsstream"}},
        {"CON", {"CON_1"}},
        {"nul.txt", {"nul_1.txt"}},
        {"COM1/inside.txt", {"COM1_1/inside.txt"}},
        // Trailing dots and blanks go as Windows drops them: what is left of these names
        // is nothing, the folder they are in.
        {"...", {"_1"}},
        {"..\\..\\x.txt", {"x.txt"}},
        {"./././x", {"x"}},
        {".../x.txt", {"x.txt"}},
        {".. /x.txt", {"x.txt"}},
        {". ./x.txt", {"x.txt"}},
        {"a/CON/b.txt", {"a/CON_1/b.txt"}},
        {"con:", {"con_1"}},
    };
    for (const NameCase& c : names)
        cases.push_back({c.name, testzip::build({{c.name, "hostile"}}), c.expected});
    {
        // The local header offset points into the central directory.
        Entry entry{"a.txt", "a"};
        entry.localHeaderOffset = 30 + 5 + 1;
        cases.push_back({"local offset into the directory", testzip::build({entry}), {}});
    }
    {
        Entry first{"one.txt", "shared data"};
        Entry second{"two.txt", "shared data"};
        second.localHeaderOffset = 0;
        cases.push_back({"overlapping entries", testzip::build({first, second}), {}});
    }
    {
        std::string archive = testzip::build({{"big.txt", "tiny"}});
        // Compressed size in the local header: far beyond the end of the file.
        archive[18] = '\xFF', archive[19] = '\xFF', archive[20] = '\xFF', archive[21] = '\x7F';
        cases.push_back({"compressed size beyond the file", archive, {}});
    }
    {
        Entry entry{"huge.txt", "small", 8};
        entry.uncompressedSize = 0xFFFFFFFF;
        cases.push_back({"uncompressed size 4 GiB - 1", testzip::build({entry}), {"huge.txt"}});
    }
    {
        testzip::Options options;
        options.totalEntries = 65535;
        cases.push_back({"65,535 entries claimed", testzip::build({{"a", "a"}}, options), {}});
    }
    {
        std::string archive = testzip::build({{"a.txt", "abc"}});
        archive.resize(archive.size() - 30);
        cases.push_back({"directory cut short", archive + std::string("PK\x05\x06", 4), {}});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.description);
        Extraction e(c.archive, 0, DEEP_DESTINATION);
        try {
            e.run();
        } catch (const generic::exception&) {
            // A clean refusal is as good as a safe extraction.
        }
        std::vector<std::string> files;
        for (const auto& item : fs::recursive_directory_iterator(e.out))
            if (item.is_regular_file())
                files.push_back(fs::relative(item.path(), e.out).generic_string());
        EXPECT_EQ(files, c.expected);
        expectNothingOutside(e);
    }
}

}  // namespace
}  // namespace engine5
