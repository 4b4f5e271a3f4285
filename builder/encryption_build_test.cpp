// mksfx and encryption: a folder built with a password is WinZip AES-256 (AE-2) that 7-Zip
// tests with the password and the stub's engine extracts, its names readable without it; an
// encrypted ZIP is taken as it is, its encrypted entries tested with the password, or named
// in a warning without one.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "builder/builder_exception.h"
#include "builder/command_line.h"
#include "builder/sfx_builder.h"
#include "engine/engine.h"
#include "readers/format_readers.h"
#include "tests/support/test_support.h"
#include "tests/support/test_zip_tools.h"

namespace builder {
namespace {

namespace fs = std::filesystem;
using testsupport::readFile;
using testsupport::writeFile;
using ziptools::installed;
using ziptools::run;
using ziptools::shellQuoted;

// Keys are paths relative to the input folder, values are whole file contents. Extraction is
// checked by comparing complete strings, so a lost or added byte fails, and the empty file must
// come back as an empty file.
const std::map<std::string, std::string> FILES = {
    {"readme.txt", "read me\n"},
    {"docs/text.txt", std::string(100000, 't')},
    {"docs/zero.bin", ""},
};

// googletest makes a new fixture object for each test, so each has its own directory, options and
// output. A test sets fields of options, calls build(), and then usually extract(), which reads
// the executable that build() wrote to options.output.
class EncryptedBuild : public testing::Test {
protected:
    void SetUp() override {
        for (const auto& [name, bytes] : FILES) {
            // writeFile gets a path below docs for two of the files, so the parent folder is made
            // first; the second time it already exists, which create_directories accepts.
            fs::create_directories((in() / name).parent_path());
            writeFile(in() / name, bytes);
        }
        options.input = in().string();
        options.output = (dir.native() / "out.exe").string();
        // The CRLF and the second line are there on purpose: the tests unlock the result with
        // plain SECRET, so neither the line ending nor the later text may become part of the
        // password.
        writeFile(passwordFile(), "SECRET\r\nsecond line\n");
    }

    fs::path in() const { return dir.native() / "in"; }
    fs::path passwordFile() const { return dir.native() / "password.txt"; }
    // Reads options at the time of the call, so a test must finish changing them first.
    BuildResult build() { return buildSelfExtractor(options, ZIPSFX_PE_FIXTURE); }

    // Extracts the output with the stub's engine and `password`; the failure's message, or
    // "" for none.
    std::string extract(const fs::path& out, const std::optional<std::string>& password) {
        fs::create_directories(out);
        engine5::Engine engine(engine5::createFormatReader);
        auto give = [](engine5::PasswordRequest& request, void* data) {
            // The password is given only on the first request. When the engine asks again the
            // field is left alone, so a wrong password ends in the engine's failure and not in the
            // same answer being given afresh.
            if (!request.again) request.password = *static_cast<std::optional<std::string>*>(data);
            return true;
        };
        // The callback gets its data as a plain void pointer, so it needs a non-const object of
        // exactly this type that lives until decoding is over.
        std::optional<std::string> given = password;
        engine.passwordRequest.connect(give, &given);
        engine.destination.set(testsupport::systemPath(out));
        try {
            // A failure in open or decode skips the remaining steps, and its message becomes the
            // return value.
            engine.open(options.output);
            engine.decode();
            engine.close();
        } catch (const generic::exception& failure) {
            return failure.message();
        }
        return "";
    }

    testsupport::TempDir dir;
    BuildOptions options;
};

TEST_F(EncryptedBuild, PasswordFileEncryptsTheFolderWithAes256) {
    options.passwordFile = passwordFile().string();
    const BuildResult result = build();
    EXPECT_TRUE(result.warnings.empty());
    EXPECT_EQ(extract(dir.native() / "out", std::string("SECRET")), "");
    for (const auto& [name, bytes] : FILES)
        EXPECT_EQ(readFile(dir.native() / "out" / name), bytes) << name;
    // The second line of the password file is tried as a password and must fail, which shows that
    // it was not used. A folder of its own keeps this attempt away from the files compared above.
    EXPECT_EQ(extract(dir.native() / "wrong", std::string("second line")),
              "wrong password for an encrypted entry in zip reader");
    // The engine checks above have run by now; without 7zz only the rest is skipped.
    if (!installed("7zz")) GTEST_SKIP() << "no 7zz";
    const auto tested = run("7zz t -pSECRET " + shellQuoted(options.output));
    EXPECT_EQ(tested.exitCode, 0) << tested.output;
    EXPECT_NE(tested.output.find("Everything is Ok"), std::string::npos) << tested.output;
    // The same test with another password must fail, otherwise the success above would not show
    // that the password matters.
    EXPECT_NE(run("7zz t -pWRONG " + shellQuoted(options.output)).exitCode, 0);
    // Without the password the names, and that the data is AES-256, are there to read.
    const auto listed = run("7zz l -slt -p " + shellQuoted(options.output));
    for (const char* name : {"readme.txt", "docs/text.txt", "docs/zero.bin"})
        EXPECT_NE(listed.output.find(std::string("Path = ") + name), std::string::npos) << name;
    EXPECT_NE(listed.output.find("Method = AES-256 Deflate"), std::string::npos) << listed.output;
    EXPECT_NE(listed.output.find("Method = AES-256 Store"), std::string::npos) << listed.output;
}

TEST_F(EncryptedBuild, PasswordOnTheCommandLineWarnsOfTheProcessList) {
    options.password = "SECRET";
    const BuildResult result = build();
    // ASSERT stops the test here when the list is empty, because the next line reads element 0.
    ASSERT_EQ(result.warnings.size(), 1u);
    EXPECT_NE(result.warnings[0].find("process list"), std::string::npos);
    EXPECT_EQ(extract(dir.native() / "out", std::string("SECRET")), "");
    EXPECT_EQ(readFile(dir.native() / "out" / "readme.txt"), "read me\n");
}

TEST_F(EncryptedBuild, PasswordOptionsAreRead) {
    const CommandLine file = parseCommandLine({"--password-file", "pw.txt", "o.exe", "in"});
    EXPECT_EQ(file.options.passwordFile, std::optional<std::string>("pw.txt"));
    EXPECT_FALSE(file.options.password);
    // A password with a space is one argument and must stay whole.
    EXPECT_EQ(parseCommandLine({"--password", "x y", "o.exe", "in"}).options.password,
              std::optional<std::string>("x y"));
    // The two ways of giving a password exclude each other, even when both values are usable.
    EXPECT_THROW(parseCommandLine({"--password", "a", "--password-file", "f", "o.exe", "in"}),
                 UsageError);
    EXPECT_THROW(parseCommandLine({"--password", "", "o.exe", "in"}), UsageError);
    const std::string help = usageText();
    EXPECT_NE(help.find("--password-file FILE"), std::string::npos);
    EXPECT_NE(help.find("names stay readable"), std::string::npos) << help;
}

TEST_F(EncryptedBuild, EmptyOrMissingPasswordFileIsRefused) {
    // SetUp never creates this file.
    options.passwordFile = (dir.native() / "absent.txt").string();
    EXPECT_THROW(build(), BuildError);
    // Only the first line counts: it is empty here, and the SECRET below it must not be taken
    // instead.
    writeFile(passwordFile(), "\nSECRET\n");
    options.passwordFile = passwordFile().string();
    EXPECT_THROW(build(), BuildError);
    // Covers both refused builds, since they share the output path.
    EXPECT_FALSE(fs::exists(options.output));
}

// An encrypted ZIP of 7-Zip's, one entry plain and one encrypted: taken as it is; the test
// pass tests the encrypted one with the password, fails with a wrong one, and without one
// says which entry it left untested.
TEST_F(EncryptedBuild, EncryptedZipIsTestedWithThePasswordOrNamedWithout) {
    // Skipped as a whole, because 7zz makes the input archive itself.
    if (!installed("7zz")) GTEST_SKIP() << "no 7zz";
    const fs::path zip = dir.native() / "x.zip";
    // Running inside the input folder makes the entry names relative. The second 7zz call adds to
    // the archive of the first, and only it has a password, so readme.txt stays plain and
    // docs/text.txt is encrypted.
    ASSERT_EQ(run("cd " + shellQuoted(in()) + " && 7zz a -tzip " + shellQuoted(zip) +
                  " readme.txt && 7zz a -tzip -mem=AES256 -pSECRET " + shellQuoted(zip) +
                  " docs/text.txt")
                  .exitCode,
              0);
    options.input = zip.string();
    const struct {
        const char* description;
        std::optional<std::string> passwordFileText;
        bool builds;
        const char* warning;  // a part of the one warning, or null for none
    } cases[] = {
        {"no password", std::nullopt, true,
         "1 encrypted entry not tested (no password; --password-file FILE tests them): "
         "\"docs/text.txt\""},
        {"the password", std::string("SECRET\n"), true, nullptr},
        {"a wrong password", std::string("WRONG\n"), false, nullptr},
    };
    // The cases share options and the output path, so each has to clear what the one before it
    // left.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.description);
        // An executable from an earlier successful case would otherwise make the check that a
        // failed build leaves no output fail.
        fs::remove(options.output);
        // Without this the password file of the previous case would stay in force.
        options.passwordFile.reset();
        if (c.passwordFileText) {
            writeFile(passwordFile(), *c.passwordFileText);
            options.passwordFile = passwordFile().string();
        }
        if (!c.builds) {
            try {
                build();
                ADD_FAILURE() << "built";
            } catch (const BuildError& error) {
                // The message has to give both the reason and the entry concerned.
                EXPECT_NE(std::string(error.what()).find("wrong password"), std::string::npos)
                    << error.what();
                EXPECT_NE(std::string(error.what()).find("docs/text.txt"), std::string::npos)
                    << error.what();
            }
            EXPECT_FALSE(fs::exists(options.output));
            continue;
        }
        const BuildResult result = build();
        // Both entries count, also when the encrypted one was left untested.
        EXPECT_EQ(result.entries, 2u);
        if (c.warning == nullptr) {
            EXPECT_TRUE(result.warnings.empty());
        } else {
            ASSERT_EQ(result.warnings.size(), 1u);
            EXPECT_EQ(result.warnings[0], c.warning);
        }
        // Extraction uses the right password in the no password case too, which shows that the
        // untested entry was carried over intact. The description doubles as the folder name, so
        // the cases do not share extracted files.
        EXPECT_EQ(extract(dir.native() / c.description, std::string("SECRET")), "");
        EXPECT_EQ(readFile(dir.native() / c.description / "docs" / "text.txt"),
                  FILES.at("docs/text.txt"));
    }
}

}  // namespace
}  // namespace builder
