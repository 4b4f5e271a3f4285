// bzip2 entries (method 12) through the engine: archives that Info-ZIP zip, 7-Zip and Python's
// zipfile write (host build, made at test time, skipped without the tool) come out as their
// files; an entry of concatenated streams, as parallel compressors write, extracts whole; a
// damaged stream leaves no file.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <random>
#include <string>

#include "tests/support/test_hex.h"
#include "tests/support/test_support.h"
#include "tests/support/test_zip_builder.h"
#include "tests/support/test_zip_extraction.h"

namespace engine5 {
namespace {

namespace fs = std::filesystem;
using ziptest::Extraction;

// b"first " at level 9 and b"second" at level 2, as libbz2 compresses them.
const char* const FIRST =
    "425a6839314159265359a4639dbb0000009180400001201c00200021800c03272ee2ee48a70a12148c73b760";
const char* const SECOND =
    "425a6832314159265359268a023400000281800e0188002000221868300702985dc914e142409a2808d0";

testzip::Entry bzip2Entry(const std::string& name, const std::string& data,
                          const std::string& packed) {
    testzip::Entry entry(name, data, 12, 0, 46);
    entry.packed = packed;
    return entry;
}

TEST(ZipBzip2, AnEntryOfTwoStreamsExtractsWhole) {
    const std::string two = testsupport::fromHex(FIRST) + testsupport::fromHex(SECOND);
    Extraction e(
        testzip::build({bzip2Entry("two.txt", "first second", two), {"after.txt", "stored"}}));
    e.run();
    EXPECT_EQ(e.content("two.txt"), "first second");
    EXPECT_EQ(e.content("after.txt"), "stored");
}

TEST(ZipBzip2, ADamagedStreamLeavesNoFile) {
    std::string damaged = testsupport::fromHex(FIRST);
    damaged[12] = static_cast<char>(damaged[12] ^ 1);  // in the block CRC
    Extraction e(testzip::build({bzip2Entry("bad.txt", "first ", damaged)}));
    const testsupport::Failure failure = e.failure();
    EXPECT_EQ(failure.message, "bzip2 block CRC mismatch in Decompressor");
    EXPECT_FALSE(fs::exists(e.out / "bad.txt"));
}

#ifndef _WIN32
struct Writer {
    const char* name;
    const char* tool;  // what must run for the case not to be skipped
    // Made in the folder of the files, into the archive named by $ARCHIVE.
    const char* command;
    const char* method;  // as `7zz l -slt` names it
};

class ZipBzip2Writers : public testing::TestWithParam<Writer> {};

TEST_P(ZipBzip2Writers, ArchiveExtractsToItsFiles) {
    const Writer& writer = GetParam();
    if (std::system((std::string(writer.tool) + " >/dev/null 2>&1").c_str()) != 0)
        GTEST_SKIP() << "cannot run " << writer.tool;
    testsupport::TempDir dir;
    const fs::path in = dir.native() / "in";
    fs::create_directories(in / "sub");
    std::mt19937 gen(12);
    std::map<std::string, std::string> files;
    std::string text;
    // Over two blocks of level 9.
    while (text.size() < 2000000) text += "line " + std::to_string(gen() % 9000) + " of text\n";
    files["sub/text.txt"] = text;
    std::string random(300000, '\0');
    for (char& b : random) b = static_cast<char>(gen());
    files["random.bin"] = random;
    files["runs.bin"] = std::string(700000, 'r') + random.substr(0, 999) + std::string(300, 's');
    files["one"] = "1";
    files["empty"] = "";
    for (const auto& [name, bytes] : files) testsupport::writeFile(in / name, bytes);

    const fs::path archive = dir.native() / "x.zip";
    const std::string make = "cd '" + in.string() + "' && export ARCHIVE='" + archive.string() +
                             "' && " + writer.command + " >/dev/null 2>&1";
    ASSERT_EQ(std::system(make.c_str()), 0) << make;
    const fs::path listing = dir.native() / "listing.txt";
    const std::string list =
        "7zz l -slt '" + archive.string() + "' > '" + listing.string() + "' 2>&1";
    ASSERT_EQ(std::system(list.c_str()), 0);
    const std::string listed = testsupport::readFile(listing);
    std::size_t bzip2 = 0;
    const std::string method = std::string("Method = ") + writer.method;
    for (std::size_t at = listed.find(method); at != std::string::npos;
         at = listed.find(method, at + 1))
        ++bzip2;
    ASSERT_GE(bzip2, 2u) << listed;  // the text and the runs (random bytes may be stored)

    Extraction e(testsupport::readFile(archive));
    e.run();
    for (const auto& [name, bytes] : files) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(fs::is_regular_file(e.out / name));
        EXPECT_TRUE(e.content(name) == bytes);
    }
}

const Writer WRITERS[] = {
    {"InfoZipZip", "zip -v", "zip -q -r -9 -Z bzip2 \"$ARCHIVE\" .", "BZip2"},
    {"SevenZip", "7zz i", "7zz a -tzip -mm=BZip2 -mmt=4 \"$ARCHIVE\" .", "BZip2"},
    {"PythonZipfile", "python3 -c 'import bz2'",
     "python3 -c 'import os, sys, zipfile\n"
     "with zipfile.ZipFile(os.environ[\"ARCHIVE\"], \"w\", zipfile.ZIP_BZIP2) as z:\n"
     "    for folder, _, names in sorted(os.walk(\".\")):\n"
     "        for name in sorted(names): z.write(os.path.join(folder, name))'",
     "BZip2"},
};

INSTANTIATE_TEST_SUITE_P(Tools, ZipBzip2Writers, testing::ValuesIn(WRITERS),
                         [](const testing::TestParamInfo<Writer>& info) {
                             return std::string(info.param.name);
                         });
#endif

}  // namespace
}  // namespace engine5
