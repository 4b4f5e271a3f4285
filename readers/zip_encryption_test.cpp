// Encrypted entries as 7-Zip (WinZip AES 128/192/256, ZipCrypto) and Info-ZIP zip (ZipCrypto)
// write them, built here from files and extracted by the engine with the password the
// handler of passwordRequest gives: the same bytes come out, a wrong password is asked for
// again and leaves nothing behind, a damaged AES entry is not kept.

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "errors/generic_exception.h"
#include "engine/engine.h"
#include "errors/corvalt5_exception.h"
#include "readers/format_readers.h"
#include "readers/zip_reader.h"
#include "stream/discarding_output.h"
#include "tests/support/test_support.h"

namespace engine5 {
namespace {

namespace fs = std::filesystem;

#ifndef _WIN32
}  // namespace
}  // namespace engine5

#include <zlib.h>

namespace engine5 {
namespace {

const char* const PASSWORD = "SECRET";

bool haveTool(const char* probe) {
    return std::system((std::string(probe) + " >/dev/null 2>&1").c_str()) == 0;
}

std::map<std::string, std::string> sampleFiles() {
    std::mt19937 gen(26);
    std::string random;
    for (int i = 0; i < 70000; ++i) random.push_back(static_cast<char>(gen()));
    std::string text;
    while (text.size() < 300000) text += "line " + std::to_string(gen() % 9000) + " of text\n";
    return {{"random.bin", random}, {"sub/text.txt", text}, {"small.txt", "hello"}, {"empty", ""}};
}

void writeFiles(const fs::path& folder, const std::map<std::string, std::string>& files) {
    for (const auto& [name, bytes] : files) {
        fs::create_directories((folder / name).parent_path());
        testsupport::writeFile(folder / name, bytes);
    }
}

// Makes archive from the files of folder with command (run inside folder; ARCHIVE in it
// stands for the archive's path).
void makeArchive(const fs::path& folder, std::string command, const fs::path& archive) {
    const std::string mark = "ARCHIVE";
    command.replace(command.find(mark), mark.size(), "'" + archive.string() + "'");
    const std::string line = "cd '" + folder.string() + "' && " + command + " >/dev/null 2>&1";
    ASSERT_EQ(std::system(line.c_str()), 0) << line;
}

// The handler's script: the answers it gives in turn (none: no password; past the end, it
// answers Cancel), and what it was asked.
struct PasswordScript {
    std::vector<std::optional<std::string>> answers;
    std::vector<bool> asked;  // `again` of each request

    static bool answer(PasswordRequest& request, void* data) {
        auto& script = *static_cast<PasswordScript*>(data);
        script.asked.push_back(request.again);
        if (script.asked.size() > script.answers.size()) return false;
        request.password = script.answers[script.asked.size() - 1];
        return true;
    }
};

// The engine whose ZIP reader runs a test pass (as mksfx's).
class TestPassEngine final : public Engine {
public:
    explicit TestPassEngine(ZipTestPass& pass) : Engine(engine5::createFormatReader), pass_(pass) {}

protected:
    std::unique_ptr<FormatReader> createReader(std::int32_t formatCode) override {
        std::unique_ptr<FormatReader> reader = Engine::createReader(formatCode);
        static_cast<ZipReader&>(*reader).setTestPass(&pass_);
        return reader;
    }

private:
    ZipTestPass& pass_;
};

// Extracts archive into out; rethrows what the engine throws.
void extract(const fs::path& archive, const fs::path& out, PasswordScript& script) {
    fs::create_directories(out);
    Engine engine(engine5::createFormatReader);
    engine.passwordRequest.connect(&PasswordScript::answer, &script);
    engine.destination.set(testsupport::systemPath(out));
    engine.open(testsupport::systemPath(archive));
    try {
        engine.decode();
    } catch (...) {
        engine.close();
        throw;
    }
    engine.close();
}

std::size_t filesUnder(const fs::path& root) {
    std::size_t count = 0;
    for (const auto& item : fs::recursive_directory_iterator(root))
        if (item.is_regular_file()) ++count;
    return count;
}

struct Writer {
    const char* name;
    const char* tool;
    const char* command;
};

const Writer WRITERS[] = {
    {"7zz AES-128", "7zz i", "7zz a -tzip -mem=AES128 -pSECRET ARCHIVE ."},
    {"7zz AES-192", "7zz i", "7zz a -tzip -mem=AES192 -pSECRET ARCHIVE ."},
    {"7zz AES-256", "7zz i", "7zz a -tzip -mem=AES256 -pSECRET ARCHIVE ."},
    {"7zz AES-256 stored", "7zz i", "7zz a -tzip -mx=0 -mem=AES256 -pSECRET ARCHIVE ."},
    {"7zz ZipCrypto", "7zz i", "7zz a -tzip -mem=ZipCrypto -pSECRET ARCHIVE ."},
    {"Info-ZIP zip -P", "zip -v", "zip -q -r -P SECRET ARCHIVE ."},
};

class EncryptedArchive : public testing::TestWithParam<Writer> {
protected:
    void SetUp() override {
        if (!haveTool(GetParam().tool)) GTEST_SKIP() << "no " << GetParam().tool;
        files_ = sampleFiles();
        writeFiles(dir_.native() / "in", files_);
        archive_ = dir_.native() / "x.zip";
        makeArchive(dir_.native() / "in", GetParam().command, archive_);
    }

    testsupport::TempDir dir_;
    std::map<std::string, std::string> files_;
    fs::path archive_;
};

// One password, asked for once, serves every entry.
TEST_P(EncryptedArchive, ExtractsToItsFilesWithThePassword) {
    PasswordScript script{{std::string(PASSWORD)}, {}};
    const fs::path out = dir_.native() / "out";
    extract(archive_, out, script);
    EXPECT_EQ(script.asked, std::vector<bool>{false});
    for (const auto& [name, bytes] : files_) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(fs::is_regular_file(out / name));
        EXPECT_TRUE(testsupport::readFile(out / name) == bytes);
    }
}

TEST_P(EncryptedArchive, WrongPasswordIsAskedForAgain) {
    PasswordScript script{{std::string("WRONG"), std::string(PASSWORD)}, {}};
    const fs::path out = dir_.native() / "out";
    extract(archive_, out, script);
    EXPECT_EQ(script.asked, (std::vector<bool>{false, true}));
    for (const auto& [name, bytes] : files_)
        EXPECT_TRUE(testsupport::readFile(out / name) == bytes) << name;
}

// A wrong password and none to try next: nothing of the entry remains.
TEST_P(EncryptedArchive, WrongPasswordAloneLeavesNoFile) {
    PasswordScript script{{std::string("WRONG"), std::nullopt}, {}};
    const fs::path out = dir_.native() / "out";
    try {
        extract(archive_, out, script);
        FAIL() << "extracted with a wrong password";
    } catch (const corvalt5::exception::Password& failure) {
        EXPECT_EQ(failure.message(), "wrong password for an encrypted entry in zip reader");
    }
    EXPECT_EQ(filesUnder(out), 0u);
}

TEST_P(EncryptedArchive, NoPasswordSaysOneIsNeeded) {
    PasswordScript script{{std::nullopt}, {}};
    const fs::path out = dir_.native() / "out";
    try {
        extract(archive_, out, script);
        FAIL() << "extracted without a password";
    } catch (const corvalt5::exception::Password& failure) {
        EXPECT_EQ(failure.message(),
                  "a password is needed for the encrypted entries in zip reader");
    }
    EXPECT_EQ(filesUnder(out), 0u);
}

TEST_P(EncryptedArchive, CancelStops) {
    PasswordScript script;
    const fs::path out = dir_.native() / "out";
    EXPECT_THROW(extract(archive_, out, script), corvalt5::exception::Evacuation);
    EXPECT_EQ(filesUnder(out), 0u);
}

// The test pass without a password checks the rest and names the encrypted entries it left;
// with the password it checks them all.
TEST_P(EncryptedArchive, TestPassWithoutPasswordNamesTheUntestedEntries) {
    for (const bool withPassword : {false, true}) {
        SCOPED_TRACE(withPassword);
        stream::DiscardingOutput discarded;
        ZipTestPass pass(discarded);
        TestPassEngine engine(pass);
        PasswordScript script;
        script.answers.assign(8, std::nullopt);
        if (withPassword) script.answers[0] = std::string(PASSWORD);
        engine.passwordRequest.connect(&PasswordScript::answer, &script);
        engine.open(testsupport::systemPath(archive_));
        engine.decode();
        engine.close();
        if (withPassword) {
            EXPECT_TRUE(pass.untested.empty());
            EXPECT_EQ(script.asked.size(), 1u);
            continue;
        }
        for (const char* name : {"random.bin", "sub/text.txt", "small.txt"})
            EXPECT_NE(std::find(pass.untested.begin(), pass.untested.end(), name),
                      pass.untested.end())
                << name;
        // Every entry was tested or named: the folder "sub/" at least was tested.
        EXPECT_GE(pass.entriesPassed, 1u);
        EXPECT_EQ(script.asked.size(), pass.untested.size());
    }
}

INSTANTIATE_TEST_SUITE_P(Writers, EncryptedArchive, testing::ValuesIn(WRITERS),
                         [](const testing::TestParamInfo<Writer>& info) {
                             std::string name;
                             for (const char* c = info.param.name; *c; ++c)
                                 if (std::isalnum(static_cast<unsigned char>(*c))) name += *c;
                             return name;
                         });

std::uint16_t little16(const std::string& bytes, std::size_t at) {
    return static_cast<std::uint16_t>(static_cast<std::uint8_t>(bytes[at]) |
                                      static_cast<std::uint8_t>(bytes[at + 1]) << 8);
}

void putLittle32(std::string& bytes, std::size_t at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<char>(value >> (8 * i));
}

// A one-entry archive of 7-Zip's, AES-256 over stored data (AE-2), and where its pieces are.
class SingleAesEntry : public testing::Test {
protected:
    void SetUp() override {
        if (!haveTool("7zz i")) GTEST_SKIP() << "no 7zz";
        for (int i = 0; i < 1000; ++i) data_.push_back(static_cast<char>('a' + i % 26));
        writeFiles(dir_.native() / "in", {{"data.txt", data_}});
        archive_ = dir_.native() / "x.zip";
        makeArchive(dir_.native() / "in", "7zz a -tzip -mx=0 -mem=AES256 -pSECRET ARCHIVE .",
                    archive_);
        bytes_ = testsupport::readFile(archive_);
        ASSERT_EQ(bytes_.compare(0, 4, "PK\x03\x04"), 0);
        localExtra_ = 30 + little16(bytes_, 26);
        // Salt and verifier of AES-256 before the data.
        dataStart_ = localExtra_ + little16(bytes_, 28) + 16 + 2;
        central_ = bytes_.find("PK\x01\x02");
        ASSERT_NE(central_, std::string::npos);
    }

    // Sets the method that the AES extra blocks of both headers name.
    void setAesMethod(std::uint16_t method) {
        for (const std::size_t block : aesBlocks()) {
            bytes_[block + 9] = static_cast<char>(method & 0xFF);
            bytes_[block + 10] = static_cast<char>(method >> 8);
        }
    }

    // Where the AES extra blocks of the local and the central header start.
    std::vector<std::size_t> aesBlocks() {
        std::vector<std::size_t> found;
        const std::size_t centralExtra = central_ + 46 + little16(bytes_, central_ + 28);
        const std::size_t centralExtraEnd = centralExtra + little16(bytes_, central_ + 30);
        const std::size_t localExtraEnd = localExtra_ + little16(bytes_, 28);
        for (auto [block, end] :
             {std::pair{localExtra_, localExtraEnd}, std::pair{centralExtra, centralExtraEnd}}) {
            while (block + 4 <= end && little16(bytes_, block) != 0x9901)
                block += 4 + little16(bytes_, block + 2);
            EXPECT_LT(block + 4, end);
            found.push_back(block);
        }
        return found;
    }

    // Makes the entry AE-1 with the CRC-32 crc, in both headers.
    void makeAe1(std::uint32_t crc) {
        const std::size_t centralExtra = central_ + 46 + little16(bytes_, central_ + 28);
        const std::size_t centralExtraEnd = centralExtra + little16(bytes_, central_ + 30);
        const std::size_t localExtraEnd = localExtra_ + little16(bytes_, 28);
        for (auto [block, end] :
             {std::pair{localExtra_, localExtraEnd}, std::pair{centralExtra, centralExtraEnd}}) {
            while (block + 4 <= end && little16(bytes_, block) != 0x9901)
                block += 4 + little16(bytes_, block + 2);
            ASSERT_LT(block + 4, end);
            ASSERT_EQ(little16(bytes_, block + 4), 2);  // AE-2 as written
            bytes_[block + 4] = 1;
        }
        putLittle32(bytes_, 14, crc);
        putLittle32(bytes_, central_ + 16, crc);
    }

    std::uint32_t realCrc() const {
        return static_cast<std::uint32_t>(
            crc32(0, reinterpret_cast<const Bytef*>(data_.data()), data_.size()));
    }

    // Extracts the archive as bytes_ now are; the message of the failure, or "" for none.
    std::string extractPatched() {
        testsupport::writeFile(archive_, bytes_);
        PasswordScript script{{std::string(PASSWORD)}, {}};
        try {
            extract(archive_, out(), script);
        } catch (const generic::exception& failure) {
            return failure.message();
        }
        return "";
    }

    fs::path out() const { return dir_.native() / "out"; }

    testsupport::TempDir dir_;
    std::string data_;
    fs::path archive_;
    std::string bytes_;
    std::size_t localExtra_ = 0;
    std::size_t dataStart_ = 0;
    std::size_t central_ = 0;
};

// AE-2 has no CRC-32: a changed byte of the data is caught by the authentication code
// alone, and the file is not kept. AE-1 keeps the CRC-32 as well.
TEST_F(SingleAesEntry, DataChecksFollowTheVendorVersion) {
    struct Case {
        const char* description;
        bool ae1;
        bool rightCrc;
        bool flipData;
        const char* failure;
    } cases[] = {
        {"AE-2 as written", false, false, false, ""},
        {"AE-2, a data byte flipped", false, false, true,
         "authentication code mismatch in zip reader; data is invalid"},
        {"AE-1 with its CRC-32", true, true, false, ""},
        {"AE-1 with another CRC-32", true, false, false,
         "CRC mismatch in zip reader; data is invalid"},
        {"AE-1, a data byte flipped", true, true, true,
         "authentication code mismatch in zip reader; data is invalid"},
    };
    const std::string original = bytes_;
    for (const Case& test : cases) {
        SCOPED_TRACE(test.description);
        bytes_ = original;
        fs::remove_all(out());
        if (test.ae1) makeAe1(test.rightCrc ? realCrc() : realCrc() ^ 1);
        if (test.flipData) bytes_[dataStart_ + 500] ^= 0x20;
        EXPECT_EQ(extractPatched(), test.failure);
        if (*test.failure == 0) {
            EXPECT_TRUE(testsupport::readFile(out() / "data.txt") == data_);
        } else {
            EXPECT_FALSE(fs::exists(out() / "data.txt"));
        }
    }
}

// The method inside decides what the stub can extract, and the refusal names it.
TEST_F(SingleAesEntry, MethodInsideTheAesBlockIsTheOneRefused) {
    setAesMethod(200);
    EXPECT_EQ(extractPatched(), "unsupported compression method 200 (unknown) in zip reader");
    EXPECT_FALSE(fs::exists(out() / "data.txt"));
}

// Some entries encrypted, some not: the password is asked for at the first encrypted one;
// without one, the entries before it are out, it and those after it are not.
TEST(EncryptedEntries, MixedArchiveAsksAtTheFirstEncryptedEntry) {
    if (!haveTool("7zz i")) GTEST_SKIP() << "no 7zz";
    testsupport::TempDir dir;
    const fs::path in = dir.native() / "in";
    const std::map<std::string, std::string> files = {{"a_plain.txt", std::string(5000, 'a')},
                                                      {"b_secret.txt", std::string(6000, 'b')},
                                                      {"c_plain.txt", std::string(7000, 'c')},
                                                      {"d_secret.txt", std::string(8000, 'd')}};
    writeFiles(in, files);
    const fs::path archive = dir.native() / "x.zip";
    makeArchive(in, "7zz a -tzip ARCHIVE a_plain.txt", archive);
    makeArchive(in, "7zz a -tzip -mem=AES256 -pSECRET ARCHIVE b_secret.txt", archive);
    makeArchive(in, "7zz a -tzip ARCHIVE c_plain.txt", archive);
    makeArchive(in, "7zz a -tzip -mem=ZipCrypto -pSECRET ARCHIVE d_secret.txt", archive);

    PasswordScript given{{std::string(PASSWORD)}, {}};
    extract(archive, dir.native() / "out", given);
    EXPECT_EQ(given.asked, std::vector<bool>{false});
    for (const auto& [name, bytes] : files)
        EXPECT_TRUE(testsupport::readFile(dir.native() / "out" / name) == bytes) << name;

    PasswordScript none{{std::nullopt}, {}};
    EXPECT_THROW(extract(archive, dir.native() / "none", none), corvalt5::exception::Password);
    EXPECT_TRUE(fs::exists(dir.native() / "none" / "a_plain.txt"));
    EXPECT_EQ(filesUnder(dir.native() / "none"), 1u);
}

#endif

}  // namespace
}  // namespace engine5
