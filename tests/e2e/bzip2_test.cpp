// bzip2 entries (method 12) extracted by the real stub under Wine, quietly: streams of levels 9
// and 2, a block of 200,000 bytes, the run-length stage's long runs and two streams in one
// entry come out as their bytes beside a stored file; an archive that also holds a JPEG entry
// (method 96, no decoder) ends with exit code 2 and extracts nothing.
#include <gtest/gtest.h>

#include <string>

#include "tests/e2e/e2e_support.h"
#include "tests/support/test_hex.h"
#include "tests/support/test_support.h"
#include "tests/support/test_zip_builder.h"

namespace {

namespace fs = std::filesystem;

// libbz2's streams (through Python's bz2 module) of the bytes named in each comment.
// b"first " at level 9 and b"second" at level 2.
const char* const FIRST =
    "425a6839314159265359a4639dbb0000009180400001201c00200021800c03272ee2ee48a70a12148c73b760";
const char* const SECOND =
    "425a6832314159265359268a023400000281800e0188002000221868300702985dc914e142409a2808d0";
// b"ab" * 100000 at level 9.
const char* const PAIRS =
    "425a6839314159265359a35931d900c34f8100300020003080291812505812505c5dc914e142428d64c764";
// b"x" * 300 at level 9.
const char* const RUNS =
    "425a68393141592653594f64ae170000029080802000400008200020aa6d4198c5478bb9229c284827b2570b"
    "80";

testzip::Entry bzip2Entry(const std::string& name, const std::string& data, const char* hex) {
    testzip::Entry entry(name, data, 12, 0, 46);
    entry.packed = testsupport::fromHex(hex);
    return entry;
}

std::string pairs() {
    std::string bytes;
    for (int i = 0; i < 100000; ++i) bytes += "ab";
    return bytes;
}

TEST(Bzip2Extraction, TheStubExtractsBzip2Entries) {
    testsupport::TempDir temp;
    const fs::path destination = temp.native() / "dest";
    fs::create_directories(destination);
    testzip::Entry two("sub/two.txt", "first second", 12, 0, 46);
    two.packed = testsupport::fromHex(FIRST) + testsupport::fromHex(SECOND);
    const fs::path executable = temp.native() / "sfx.exe";
    e2e::makeMarkedExecutable(
        executable,
        testzip::build({bzip2Entry("pairs.txt", pairs(), PAIRS), testzip::Entry("sub/", ""), two,
                        bzip2Entry("runs.txt", std::string(300, 'x'), RUNS),
                        testzip::Entry("stored.txt", "stored")}),
        {e2e::destinationResource(4, destination.string()), std::nullopt});
    ASSERT_EQ(e2e::runProgram(executable, "-q", temp.native()), 0);
    EXPECT_TRUE(testsupport::readFile(destination / "pairs.txt") == pairs());
    EXPECT_EQ(testsupport::readFile(destination / "sub" / "two.txt"), "first second");
    EXPECT_EQ(testsupport::readFile(destination / "runs.txt"), std::string(300, 'x'));
    EXPECT_EQ(testsupport::readFile(destination / "stored.txt"), "stored");
}

TEST(Bzip2Extraction, AnArchiveWithAMethodWithoutDecoderExtractsNothing) {
    testsupport::TempDir temp;
    const fs::path destination = temp.native() / "dest";
    fs::create_directories(destination);
    const fs::path executable = temp.native() / "sfx.exe";
    e2e::makeMarkedExecutable(
        executable,
        testzip::build({bzip2Entry("runs.txt", std::string(300, 'x'), RUNS),
                        testzip::Entry("photo.jpg", "not really a JPEG entry", 96, 0, 63)}),
        {e2e::destinationResource(4, destination.string()), std::nullopt});
    EXPECT_EQ(e2e::runProgram(executable, "-q", temp.native()), 2);
    EXPECT_TRUE(fs::is_empty(destination));
}

}  // namespace
