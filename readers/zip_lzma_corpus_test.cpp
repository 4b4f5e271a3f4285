// LZMA (14) and xz (95) entries as the tools write them, built here at test time and
// extracted by the engine: 7-Zip's ZIP with LZMA (without and with the end marker) and with
// XZ, Python zipfile's ZIP_LZMA (with its marker), and streams of the xz tool with each check
// and with several blocks and streams, packed into an archive as method 95. Each extracts to
// its source files, as `7zz x` does. Host only: the tools run here.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <random>
#include <string>

#include "codecs/lzma_decompressor.h"
#include "engine/engine.h"
#include "errors/generic_exception.h"
#include "readers/format_readers.h"
#include "tests/support/test_support.h"
#include "tests/support/test_zip_builder.h"

#ifndef _WIN32
namespace engine5 {
namespace {

namespace fs = std::filesystem;

bool have(const char* probe) {
    return std::system(probe) == 0;
}

// Files whose matches reach far back (beyond 1 MiB), long runs, text, and an empty one.
std::map<std::string, std::string> sampleFiles() {
    std::mt19937 gen(14);
    const auto randomBytes = [&gen](std::size_t n) {
        std::string bytes;
        for (std::size_t i = 0; i < n; ++i) bytes.push_back(static_cast<char>(gen()));
        return bytes;
    };
    std::map<std::string, std::string> files;
    const std::string block = randomBytes(1200000);
    files["far.bin"] = block + block.substr(0, 300000);
    files["runs.txt"] = std::string(300000, 'r') + randomBytes(100) + std::string(70000, 's');
    std::string text;
    while (text.size() < 500000) text += "line " + std::to_string(gen() % 5000) + " of text\n";
    files["sub/text.txt"] = text;
    files["empty"] = "";
    return files;
}

void extract(const fs::path& archive, const fs::path& out) {
    fs::create_directories(out);
    Engine engine(engine5::createFormatReader);
    engine.destination.set(testsupport::systemPath(out));
    engine.open(testsupport::systemPath(archive));
    engine.decode();
    engine.close();
}

void expectFiles(const fs::path& out, const std::map<std::string, std::string>& files) {
    for (const auto& [name, bytes] : files) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(fs::is_regular_file(out / name));
        EXPECT_TRUE(testsupport::readFile(out / name) == bytes);
    }
}

struct Writer {
    const char* description;
    const char* probe;
    // Run in the folder of the files; ARCHIVE stands for the archive's path.
    const char* command;
    const char* method;  // as `7zz l -slt` names it
};

class LzmaWriters : public ::testing::TestWithParam<Writer> {};

TEST_P(LzmaWriters, ArchiveExtractsToItsFilesAsSevenZipDoes) {
    const Writer& writer = GetParam();
    if (!have("7zz i >/dev/null 2>&1")) GTEST_SKIP() << "no 7zz to check the archive";
    if (!have(writer.probe)) GTEST_SKIP() << "no tool for " << writer.description;
    testsupport::TempDir dir;
    const fs::path in = dir.native() / "in";
    fs::create_directories(in / "sub");
    const std::map<std::string, std::string> files = sampleFiles();
    for (const auto& [name, bytes] : files) testsupport::writeFile(in / name, bytes);
    const fs::path archive = dir.native() / "x.zip";
    std::string command = writer.command;
    command.replace(command.find("ARCHIVE"), 7, "'" + archive.string() + "'");
    ASSERT_EQ(std::system(("cd '" + in.string() + "' && " + command + " >/dev/null 2>&1").c_str()),
              0);
    const fs::path listing = dir.native() / "listing.txt";
    ASSERT_EQ(
        std::system(("7zz l -slt '" + archive.string() + "' > '" + listing.string() + "'").c_str()),
        0);
    const std::string listed = testsupport::readFile(listing);
    EXPECT_NE(listed.find(std::string("Method = ") + writer.method + "\n"), std::string::npos)
        << listed;

    extract(archive, dir.native() / "out");
    expectFiles(dir.native() / "out", files);
    const fs::path peer = dir.native() / "peer";
    ASSERT_EQ(
        std::system(
            ("7zz x -o'" + peer.string() + "' '" + archive.string() + "' >/dev/null 2>&1").c_str()),
        0);
    expectFiles(peer, files);
}

const char* const PYTHON_LZMA =
    "python3 -c \"import zipfile,os,sys\n"
    "with zipfile.ZipFile(sys.argv[1],'w',zipfile.ZIP_LZMA) as z:\n"
    "  [z.write(os.path.join(r,f),os.path.relpath(os.path.join(r,f))) for r,_,fs in os.walk('.') "
    "for f in fs]\" ARCHIVE";

INSTANTIATE_TEST_SUITE_P(
    Tools, LzmaWriters,
    ::testing::Values(Writer{"7-Zip LZMA, with the end marker", "true",
                             "7zz a -tzip -mm=LZMA ARCHIVE .", "LZMA:eos"},
                      Writer{"7-Zip LZMA without the end marker", "true",
                             "7zz a -tzip -mm=LZMA:eos=off ARCHIVE .", "LZMA"},
                      Writer{"7-Zip LZMA, 16 MiB dictionary and lc 4", "true",
                             "7zz a -tzip -mm=LZMA:d=24:lc=4:eos=off ARCHIVE .", "LZMA"},
                      Writer{"7-Zip XZ", "true", "7zz a -tzip -mm=XZ ARCHIVE .", "xz"},
                      Writer{"Python zipfile ZIP_LZMA", "python3 -c 'import lzma'", PYTHON_LZMA,
                             "LZMA:eos"}),
    [](const ::testing::TestParamInfo<Writer>& info) {
        std::string name;
        for (const char c : std::string(info.param.description))
            if (std::isalnum(static_cast<unsigned char>(c))) name += c;
        return name;
    });

// The data of the first entry of a ZIP file (its local header at 0).
std::string firstEntryData(const std::string& zip) {
    const auto u16 = [&](std::size_t at) {
        return static_cast<unsigned char>(zip[at]) | static_cast<unsigned char>(zip[at + 1]) << 8;
    };
    const std::size_t size = u16(18) | static_cast<std::size_t>(u16(20)) << 16;
    return zip.substr(30 + u16(26) + u16(28), size);
}

std::string runTool(const std::string& command, const fs::path& output) {
    EXPECT_EQ(std::system((command + " > '" + output.string() + "'").c_str()), 0) << command;
    return testsupport::readFile(output);
}

struct XzMaker {
    const char* description;
    const char* options;  // of `xz -c`
};

// Streams of the xz tool as method 95 entries: each check, blocks with their sizes in the
// headers (several threads), and two streams with padding between them.
TEST(ZipLzmaCorpus, XzToolStreamsExtractWithEveryCheck) {
    if (!have("xz --version >/dev/null 2>&1")) GTEST_SKIP() << "no xz tool";
    testsupport::TempDir dir;
    const std::map<std::string, std::string> files = sampleFiles();
    const std::string& content = files.at("sub/text.txt") + files.at("far.bin");
    const fs::path source = dir.native() / "content";
    testsupport::writeFile(source, content);
    const XzMaker makers[] = {
        {"no check", "--check=none"},
        {"CRC-32", "--check=crc32"},
        {"CRC-64", "--check=crc64 -9"},
        {"SHA-256", "--check=sha256"},
        {"blocks with sizes", "--check=crc64 -T2 --block-size=300000"},
        {"uncompressible data in stored chunks", "--check=crc32 -0"},
    };
    std::vector<testzip::Entry> entries;
    for (const XzMaker& maker : makers) {
        const std::string packed =
            runTool(std::string("xz -c ") + maker.options + " '" + source.string() + "'",
                    dir.native() / "packed.xz");
        testzip::Entry entry(std::string(maker.description) + ".bin", content, 95);
        entry.packed = packed;
        entries.push_back(entry);
    }
    {
        const std::string one =
            runTool("xz -c --check=sha256 '" + source.string() + "'", dir.native() / "one.xz");
        testzip::Entry entry("two streams.bin", content + content, 95);
        entry.packed = one + std::string(8, '\0') + one;
        entries.push_back(entry);
    }
    const fs::path archive = dir.native() / "xz.zip";
    testsupport::writeFile(archive, testzip::build(entries));
    extract(archive, dir.native() / "out");
    for (const testzip::Entry& entry : entries) {
        SCOPED_TRACE(entry.name);
        EXPECT_TRUE(testsupport::readFile(dir.native() / "out" / entry.name) == entry.data);
    }
}

// 7-Zip's LZMA data written without the end marker, in an entry whose flags say it has one: the
// data ends at its size without the marker, and extraction fails instead of taking it.
TEST(ZipLzmaCorpus, MissingEndMarkerThatTheFlagsPromiseFails) {
    if (!have("7zz i >/dev/null 2>&1")) GTEST_SKIP() << "no 7zz";
    testsupport::TempDir dir;
    const std::string content = sampleFiles().at("sub/text.txt");
    testsupport::writeFile(dir.native() / "text.txt", content);
    const fs::path made = dir.native() / "made.zip";
    ASSERT_EQ(std::system(("cd '" + dir.native().string() + "' && 7zz a -tzip -mm=LZMA:eos=off '" +
                           made.string() + "' text.txt >/dev/null 2>&1")
                              .c_str()),
              0);
    const std::string data = firstEntryData(testsupport::readFile(made));
    for (const std::uint16_t flags : {0, 2}) {
        SCOPED_TRACE(flags);
        testzip::Entry entry("text.txt", content, 14, flags);
        entry.packed = data;
        const fs::path archive = dir.native() / ("flags" + std::to_string(flags) + ".zip");
        testsupport::writeFile(archive, testzip::build({entry}));
        const fs::path out = dir.native() / ("out" + std::to_string(flags));
        if (flags == 0) {
            extract(archive, out);
            EXPECT_TRUE(testsupport::readFile(out / "text.txt") == content);
        } else {
            try {
                extract(archive, out);
                ADD_FAILURE() << "extracted without the promised marker";
            } catch (const generic::exception& thrown) {
                EXPECT_EQ(thrown.message(), algorithm::LzmaDecompressor::MARKER_MISSING);
            }
            EXPECT_FALSE(fs::exists(out / "text.txt"));
        }
    }
}

}  // namespace
}  // namespace engine5
#endif
