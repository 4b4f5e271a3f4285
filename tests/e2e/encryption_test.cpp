// Encrypted archives of 7-Zip (WinZip AES 128, 192 and 256, ZipCrypto) and Info-ZIP zip (ZipCrypto)
// extracted by the real stub under Wine, without a display: the password from -p (the
// switches on), each archive's files compared with the files it was made from; a wrong or
// missing password in a silent run says so on the console, ends with exit code 2 and leaves
// nothing of the entry. The archives come from tests/e2e/make-encrypted-archives.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "app/error_message.h"
#include "platform/resource_layout.h"
#include "tests/e2e/e2e_support.h"
#include "tests/support/test_support.h"

namespace {

namespace fs = std::filesystem;

fs::path archives() {
    return e2e::fromUnix(ZIPSFX_E2E_ENCRYPTED_ARCHIVES);
}

std::map<std::string, std::string> contents(const fs::path& root) {
    std::map<std::string, std::string> names;
    for (const auto& [name, state] : e2e::readTree(root)) names[name] = state.bytes;
    return names;
}

std::string silentFailure(const std::string& message) {
    return std::string(app::ADVICE_PASSWORD) + "\r\n\r\nPassword exception: " + message + ".\r\n";
}

class EncryptedStub : public testing::Test {
protected:
    // The stub with the switches on, extracting `archive` into destination.
    fs::path make(const std::string& archive) {
        const fs::path executable = temp.native() / (archive + ".exe");
        e2e::makeMarkedExecutable(executable,
                                  testsupport::readFile(archives() / (archive + ".zip")),
                                  {e2e::destinationResource(4, destination.string()), std::nullopt},
                                  std::string(1, static_cast<char>(INSTALLER_SWITCHES)));
        return executable;
    }

    void SetUp() override { fs::create_directories(destination); }

    testsupport::TempDir temp;
    const fs::path destination = temp.native() / "dest";
};

TEST_F(EncryptedStub, PasswordSwitchExtractsEveryWritersArchive) {
    const std::map<std::string, std::string> expected = contents(archives() / "files");
    ASSERT_EQ(expected.size(), 4u);  // three files and their folder
    for (const char* archive : {"aes128", "aes192", "aes256", "zipcrypto", "infozip"}) {
        SCOPED_TRACE(archive);
        fs::remove_all(destination);
        fs::create_directories(destination);
        const e2e::Outcome outcome =
            e2e::runCapturing(make(archive), "-s -p SECRET", temp.native(), 120);
        EXPECT_EQ(outcome.exitCode, 0) << outcome.errorOutput;
        EXPECT_EQ(contents(destination), expected);
    }
}

TEST_F(EncryptedStub, WrongOrMissingPasswordEndsWithExit2AndLeavesTheEntryOut) {
    // The folder entry comes first and is not encrypted; no file is left.
    const std::map<std::string, std::string> folderOnly{{"folder/", ""}};
    const struct {
        const char* archive;
        const char* arguments;
        std::string console;
        std::map<std::string, std::string> extracted;
    } cases[] = {
        {"aes256", "-s -p WRONG",
         silentFailure("wrong password for an encrypted entry in zip reader"), folderOnly},
        {"zipcrypto", "-s -p WRONG",
         silentFailure("wrong password for an encrypted entry in zip reader"), folderOnly},
        {"aes256", "-s",
         silentFailure("a password is needed for the encrypted entries in zip reader"), folderOnly},
        // The entry before the encrypted one is out; the encrypted one is not.
        {"mixed",
         "-s",
         silentFailure("a password is needed for the encrypted entries in zip reader"),
         {{"plain.txt", "not a secret"}}},
        {"mixed", "-s -p SECRET", "", {{"plain.txt", "not a secret"}, {"secret.txt", "a secret"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.archive) + " " + c.arguments);
        fs::remove_all(destination);
        fs::create_directories(destination);
        const e2e::Outcome outcome =
            e2e::runCapturing(make(c.archive), c.arguments, temp.native(), 120);
        EXPECT_EQ(outcome.exitCode, c.console.empty() ? 0 : 2);
        EXPECT_EQ(outcome.errorOutput, c.console);
        EXPECT_EQ(contents(destination), c.extracted);
    }
}

}  // namespace
