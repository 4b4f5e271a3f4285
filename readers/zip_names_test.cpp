// Entry names as their writers meant them: the table of writers' forms and scripts extracted
// through the engine (and, on the host, by 7-Zip for comparison), the listing's names, the
// Unicode Path field's conditions, code page 437, and the output-path rules on decoded names.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "readers/entry_names.h"
#include "readers/format_readers.h"
#include "tests/support/test_name_table.h"
#include "tests/support/test_support.h"
#include "tests/support/test_zip_builder.h"

namespace engine5 {
namespace {

namespace fs = std::filesystem;

// Every file below root by its relative UTF-8 path ('/'), with its contents.
std::map<std::string, std::string> filesBelow(const fs::path& root) {
    std::map<std::string, std::string> files;
    for (const auto& item : fs::recursive_directory_iterator(root))
        if (item.is_regular_file())
            files[fs::relative(item.path(), root).generic_u8string()] =
                testsupport::readFile(item.path());
    return files;
}

std::map<std::string, std::string> extracted(const std::string& archive,
                                             bool stripInvalid = false) {
    testsupport::TempDir dir;
    testsupport::writeFile(dir.native() / "names.zip", archive);
    const fs::path out = dir.native() / "out";
    fs::create_directories(out);
    Engine engine(engine5::createFormatReader);
    engine.stripInvalidCharacters.set(stripInvalid);
    engine.destination.set(testsupport::systemPath(out));
    engine.open(testsupport::systemPath(dir.native() / "names.zip"));
    engine.decode();
    engine.close();
    return filesBelow(out);
}

TEST(ZipNames, EachWritersFormComesOutAsMeant) {
    EXPECT_EQ(testnames::problemsWith(extracted(testnames::namesArchive())),
              std::vector<std::string>());
}

#ifndef _WIN32
// 7-Zip's extraction of the same archive: the same names where it decodes them, the stored
// bytes unchanged where the table says it keeps them.
TEST(ZipNames, SevenZipAgreesWhereTheTableSaysSo) {
    if (std::system("7zz i >/dev/null 2>&1") != 0) GTEST_SKIP() << "no 7zz to compare with";
    testsupport::TempDir dir;
    testsupport::writeFile(dir.native() / "names.zip", testnames::namesArchive());
    const fs::path out = dir.native() / "7zz";
    const std::string command = "7zz x -y '-o" + out.string() + "' '" +
                                (dir.native() / "names.zip").string() + "' >/dev/null 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0);
    const auto files = filesBelow(out);
    for (const testnames::NameCase& c : testnames::nameCases()) {
        const std::string name = c.sevenZip == testnames::SevenZip::SAME
                                     ? testnames::extractedName(c)
                                     : testnames::storedName(c);
        EXPECT_EQ(files.count(name), 1u) << c.form << " " << c.script;
    }
    EXPECT_EQ(files.size(), testnames::nameCases().size());
}
#endif

// The listing names entries as extraction does: decoded, folders without their slash.
TEST(ZipNames, ListingGivesTheDecodedNames) {
    testsupport::TempDir dir;
    testsupport::writeFile(dir.native() / "names.zip", testnames::namesArchive());
    Engine engine(engine5::createFormatReader);
    std::vector<std::string> listed;
    struct Sink {
        Engine* engine;
        std::vector<std::string>* names;
    } sink{&engine, &listed};
    engine.fileListed.connect(
        [](std::uint32_t, void* data) {
            auto* s = static_cast<Sink*>(data);
            s->names->push_back(s->engine->currentFile.read().name.read());
            return true;
        },
        &sink);
    engine.open(testsupport::systemPath(dir.native() / "names.zip"));
    engine.scan();
    engine.close();
    std::vector<std::string> expected;
    for (const testnames::NameCase& c : testnames::nameCases())
        expected.push_back(testnames::extractedName(c));
    EXPECT_EQ(listed, expected);
}

// Names that decode alike are two entries still: the second and third take numbered variants.
TEST(ZipNames, NamesThatDecodeAlikeAreNumbered) {
    const auto files = extracted(testzip::build({
        {u8"é.txt", "flagged UTF-8", 0, testnames::UTF8},
        {"\x82.txt", "flagged, no UTF-8: code page 437", 0, testnames::UTF8},
        {"\x82.txt", "DOS", 0, 0},
        {"\xFF.txt", "0xFF", 0, testnames::UTF8},
        {"\xFE.txt", "0xFE", 0, testnames::UTF8},
    }));
    const std::map<std::string, std::string> expected = {
        {u8"é.txt", "flagged UTF-8"}, {u8"é_1.txt", "flagged, no UTF-8: code page 437"},
        {u8"é_2.txt", "DOS"},         {u8"\u00A0.txt", "0xFF"},
        {u8"■.txt", "0xFE"},
    };
    EXPECT_EQ(files, expected);
}

// The rules for output paths see the decoded name: devices with superscripts (also from code
// page 437's 0xFD, the superscript two), the colon, characters Windows forbids, "..".
TEST(ZipNames, OutputPathRulesApplyToDecodedNames) {
    const auto files = extracted(testzip::build({
                                     {u8"COM¹.txt", "1", 0, testnames::UTF8},
                                     {"lpt\xFD", "2", 0, 0},
                                     {u8"Žlu:ťou?čký.txt", "3", 0, testnames::UTF8},
                                     {u8"../../Привет/../мир.txt", "4", 0, testnames::UTF8},
                                 }),
                                 true);
    const std::map<std::string, std::string> expected = {
        {u8"COM¹_1.txt", "1"},
        {u8"lpt²_1", "2"},
        {u8"Žluťoučký.txt", "3"},
        {u8"Привет/мир.txt", "4"},
    };
    EXPECT_EQ(files, expected);
}

struct FieldCase {
    const char* description;
    std::string extra;
    std::string expected;
};

// The field counts only when it is whole, of version 1, matches the stored name and holds a
// UTF-8 name; otherwise the stored name is read as code page 437 (its 0xE9 is a theta).
TEST(EntryNames, UnicodePathFieldConditions) {
    const std::string stored = "Caf\xE9.txt";
    const std::string field = u8"Café.txt";
    const std::string read437 = u8"CafΘ.txt";
    const std::string good = testnames::unicodePathField(stored, field, false);
    std::string version2 = good;
    version2[4] = 2;
    const std::string otherBlock("\x55\x54\x05\x00\x01\x00\x00\x00\x00", 9);
    const FieldCase cases[] = {
        {"a matching field", good, field},
        {"after another block", otherBlock + good, field},
        {"a stale CRC-32", testnames::unicodePathField(stored, field, true), read437},
        {"version 2", version2, read437},
        {"a name that is no UTF-8", testnames::unicodePathField(stored, stored, false), read437},
        {"an empty name", testnames::unicodePathField(stored, "", false), read437},
        {"cut short", good.substr(0, good.size() - 1), read437},
        {"behind a block cut short", std::string("\x55\x54\x09\x00\x01", 5) + good, read437},
        {"no field", "", read437},
    };
    const std::string none;
    for (const FieldCase& c : cases) {
        EXPECT_EQ(entrynames::decodeName({stored, 0, 0, c.extra, none}), c.expected)
            << c.description;
        // The other header's field serves when this one has none.
        EXPECT_EQ(entrynames::decodeName({stored, 0, 0, none, c.extra}), c.expected)
            << c.description << " (other header)";
    }
}

// Hand-picked characters of code page 437 (its published table), ASCII control bytes kept.
TEST(EntryNames, CodePage437) {
    const struct {
        std::string bytes;
        std::string expected;
    } cases[] = {
        {"\x80\x81\x82", u8"Çüé"}, {"\x9B\x9E\x9F", u8"¢₧ƒ"},      {"\xA8\xA9\xAA", u8"¿⌐¬"},
        {"\xB0\xC5\xDB", u8"░┼█"}, {"\xE0\xE1\xE6", u8"αßµ"},      {"\xEE\xEF\xF0", u8"ε∩≡"},
        {"\xF9\xFA\xFC", u8"∙·ⁿ"}, {"\xFD\xFE\xFF", u8"²■\u00A0"}, {"A\x01z~\x7F", "A\x01z~\x7F"},
    };
    for (const auto& c : cases) EXPECT_EQ(entrynames::fromCodePage437(c.bytes), c.expected);
}

}  // namespace
}  // namespace engine5
