// Zstandard entries (method 93) through the engine: archives built here around hand-made frames
// and, on the host, around frames of the zstd tool at several levels, extracted to their
// sources (and to what 7zz extracts); a damaged or refused frame fails its entry and leaves no
// file.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <random>
#include <string>

#include "tests/support/test_zstd_frames.h"
#include "tests/support/test_failures.h"
#include "tests/support/test_support.h"
#include "tests/support/test_zip_builder.h"
#include "tests/support/test_zip_extraction.h"

namespace engine5 {
namespace {

namespace fs = std::filesystem;
using namespace zstdtest;
using testzip::Entry;
using ziptest::Extraction;

// Builds an entry whose two sides are set separately: data is the plain content the entry stands
// for, and packed holds the ready-made frames, so the test itself must keep the two in agreement.
Entry zstdEntry(const std::string& name, const std::string& data, const std::string& frames) {
    Entry entry{name, data, 93, 0, 63};
    entry.packed = frames;
    return entry;
}

TEST(ZipZstd, HandMadeFramesExtract) {
    const std::string text = "Zstandard in a ZIP entry, ";
    // In one.txt the single content size byte is 26 + 8 = 34, the text plus the run of '!'. In
    // sub/two.bin the literals abc are followed by a 7-byte match reaching 3 bytes back, which
    // overlaps its own output and gives abcabcabca. The skippable frame adds nothing, and the last
    // frame appends XYZ.
    const std::string archive = testzip::build({
        zstdEntry("one.txt", text + "!!!!!!!!",
                  frameHeader(0x20, std::string(1, char(text.size() + 8))) + rawBlock(text, false) +
                      rleBlock('!', 8, true)),
        {"stored.txt", "between"},
        zstdEntry("sub/two.bin", "abcabcabcaXYZ",
                  windowed(0) + sequenceBlock("abc", 1, 3, 2, 4, {{2, 2}}, true) +
                      skippable(2, "meta") + windowed(0) + rawBlock("XYZ", true)),
    });
    Extraction run(archive);
    run.run();
    EXPECT_EQ(run.content("one.txt"), text + "!!!!!!!!");
    EXPECT_EQ(run.content("stored.txt"), "between");
    EXPECT_EQ(run.content("sub/two.bin"), "abcabcabcaXYZ");
}

// The decoder's refusals reach the user as its messages; the entry's file is removed.
TEST(ZipZstd, RefusedFramesFailTheEntryAndLeaveNoFile) {
    // Each frame breaks one rule. Window exponent 16 means 2^(10+16) bytes, 64 MiB. Descriptor
    // 0x21 announces a one-byte dictionary ID, here 7, ahead of the content size 3. Descriptor
    // 0x24 announces a checksum, and the four trailing bytes are not that of abc. The last header
    // promises 4 bytes where the block yields 3.
    const struct {
        const char* description;
        std::string frames;
        const char* message;
    } cases[] = {
        {"a window of 64 MiB", windowed(16 << 3) + rawBlock("abc", true),
         "Zstandard window larger than 32 MiB in Decompressor: compress the file at level 20 or "
         "lower, without --long (or with --long=25 at most)"},
        {"a dictionary", frameHeader(0x21, "\x07\x03") + rawBlock("abc", true),
         "Zstandard frame needs a dictionary in Decompressor: compress the file without one"},
        {"a wrong checksum", frameHeader(0x24, "\x03") + rawBlock("abc", true) + "\x01\x02\x03\x04",
         "Zstandard content checksum mismatch in Decompressor"},
        {"a lying content size", frameHeader(0x20, "\x04") + rawBlock("abc", true),
         "Zstandard frame content size does not match in Decompressor"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.description);
        // The good entry comes first, so the checks below also show that a later failure leaves
        // files already extracted in place.
        Extraction run(testzip::build({{"first.txt", "1"}, zstdEntry("z.bin", "abc", c.frames)}));
        const testsupport::Failure failure = run.failure();
        EXPECT_EQ(failure.type, "algorithm::Exception") << failure;
        EXPECT_EQ(failure.kind, "algorithm") << failure;
        EXPECT_EQ(failure.message, c.message);
        EXPECT_EQ(run.content("first.txt"), "1");
        // The checksum and size cases can only be detected once abc has been decoded, so this
        // covers output that was already produced.
        EXPECT_FALSE(fs::exists(run.out / "z.bin"));
    }
}

#ifndef _WIN32
// Files compressed by the zstd tool at levels 1, 3 and 19, with and without the checksum, with
// --long, as one frame each or (a file and its copy) two frames, put into an archive as method
// 93 entries: the engine extracts the sources, as 7zz does.
TEST(ZipZstd, ZstdToolFramesExtractToTheirSources) {
    if (std::system("zstd --version >/dev/null 2>&1") != 0) GTEST_SKIP() << "no zstd tool";
    testsupport::TempDir dir;
    // The fixed seed gives the same bytes on every run. Both sources draw from this one generator,
    // so changing the length of random also changes text.
    std::mt19937 gen(93);
    std::string random(300000, '\0');
    for (char& c : random) c = static_cast<char>(gen());
    std::string text;
    while (text.size() < 700000) text += "entry " + std::to_string(gen() % 3000) + " of a zip\n";
    // The sources range from incompressible bytes to long runs and no bytes at all. In mixed.bin
    // the same 5000 random bytes stand at both ends, so a match for the second copy must reach
    // back over 700,000 bytes.
    const std::map<std::string, std::string> sources = {
        {"text.txt", text},
        {"random.bin", random},
        {"runs.bin", std::string(400000, 'a') + std::string(300000, '\0')},
        {"mixed.bin", random.substr(0, 5000) + text + random.substr(0, 5000)},
        {"empty", ""}};
    // A window log of 24 is 16 MiB, which stays under the decoder's 32 MiB limit.
    const struct {
        const char* options;
        const char* folder;
        bool twice;
    } kinds[] = {{"-1", "level1", false},
                 {"-3 --no-check", "level3-nocheck", false},
                 {"-19", "level19", false},
                 {"-3 --long=24", "long", false},
                 {"-5", "two-frames", true}};
    std::vector<Entry> entries;
    std::map<std::string, std::string> expected;
    for (const auto& kind : kinds) {
        for (const auto& [name, bytes] : sources) {
            const fs::path source = dir.native() / name;
            testsupport::writeFile(source, bytes);
            const fs::path frame = dir.native() / "frame.zst";
            // The same frame.zst is reused for every source, so -f is needed to overwrite the
            // previous one.
            const std::string make = std::string("zstd -q -f ") + kind.options + " '" +
                                     source.string() + "' -o '" + frame.string() + "'";
            ASSERT_EQ(std::system(make.c_str()), 0) << make;
            std::string frames = testsupport::readFile(frame);
            std::string content = bytes;
            // Doubling both sides makes the decoder carry on after the first frame ends; for the
            // empty source, two frames still yield nothing.
            if (kind.twice) {
                frames += frames;
                content += bytes;
            }
            const std::string entryName = std::string(kind.folder) + "/" + name;
            entries.push_back(zstdEntry(entryName, content, frames));
            expected[entryName] = content;
        }
    }
    Extraction run(testzip::build(entries));
    run.run();
    for (const auto& [name, content] : expected) {
        SCOPED_TRACE(name);
        // Comparing inside EXPECT_TRUE keeps a mismatch from printing hundreds of kilobytes.
        EXPECT_TRUE(run.content(name) == content);
    }
    // A plain return, not a skip, since the engine's own results have been checked by now.
    if (std::system("7zz i >/dev/null 2>&1") != 0) return;
    const fs::path byPeer = dir.native() / "7zz";
    const std::string extract = "7zz x -y -bso0 -bsp0 '-o" + byPeer.string() + "' '" +
                                run.archivePath.string() + "' >/dev/null 2>&1";
    ASSERT_EQ(std::system(extract.c_str()), 0);
    for (const auto& [name, content] : expected) {
        SCOPED_TRACE(name);
        EXPECT_TRUE(testsupport::readFile(byPeer / name) == run.content(name));
    }
}
#endif

}  // namespace
}  // namespace engine5
