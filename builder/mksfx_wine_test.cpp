// mksfx.exe and the archives it makes, run for real under Wine: every option alone and
// combined, the stub finding its edited resources, a built archive reused as the stub, a ZIP
// made by another tool taken as it is, and the refusals' exit code.
#include <gtest/gtest.h>

#include <windows.h>

#include <map>
#include <string>
#include <vector>

#include "tests/e2e/e2e_support.h"
#include "tests/support/test_support.h"

namespace {

namespace fs = std::filesystem;

fs::path mksfxPath() { return e2e::fromUnix(ZIPSFX_MKSFX); }
fs::path iconPath() { return e2e::fromUnix(ZIPSFX_TEST_ICON); }

std::string quoted(const fs::path& path) { return "\"" + path.string() + "\""; }

// A resource of a file as Windows' own loader finds it, or nothing.
std::optional<std::string> loadResource(const fs::path& file, LPCSTR type, LPCSTR name) {
    HMODULE module = LoadLibraryExA(file.string().c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    if (module == nullptr) throw std::runtime_error("Windows cannot load " + file.string());
    std::optional<std::string> data;
    if (HRSRC found = FindResourceA(module, name, type)) {
        const char* bytes = static_cast<const char*>(LockResource(LoadResource(module, found)));
        data = std::string(bytes, SizeofResource(module, found));
    }
    FreeLibrary(module);
    return data;
}

class MksfxUnderWine : public testing::Test {
protected:
    void SetUp() override {
        payload = temp.native() / "payload";
        fs::create_directories(payload / "docs" / "empty");
        fs::create_directories(payload / "a" / "b" / "c");
        testsupport::writeFile(payload / "readme.txt", "read me\r\n");
        testsupport::writeFile(payload / "docs" / "zero.bin", "");
        testsupport::writeFile(payload / "a" / "b" / "c" / "deep.txt", std::string(100000, 'z'));
        fs::copy_file(e2e::runTargetPath(), payload / "run_target.exe");
    }

    int mksfx(const std::string& arguments) {
        return e2e::runProgram(mksfxPath(), arguments, temp.native());
    }

    fs::path folder(const std::string& name) {
        fs::path path = temp.native() / name;
        fs::create_directories(path);
        return path;
    }

    testsupport::TempDir temp;
    fs::path payload;
};

TEST_F(MksfxUnderWine, OptionsAloneAndCombinedExtractTheFolderAndRunTheCommand) {
    const struct {
        const char* name;
        std::string options;
        bool runs;  // the archive starts run_target.exe
    } cases[] = {
        {"defaults", "", false},
        {"run", "--run \"run_target.exe one \\\"two words\\\"\"", true},
        {"store", "--method store", false},
        {"level1", "--level 1", false},
        {"icon", "--icon " + quoted(iconPath()), false},
        {"no dialogs", "--no-confirm --no-destination-prompt --no-progress", false},
        {"all", "--run run_target.exe --method deflate --level 9 --icon " + quoted(iconPath()) +
                    " --no-confirm --no-destination-prompt --no-progress --destination current",
         true},
    };
    const std::map<std::string, e2e::FileState> expected = e2e::readTree(payload);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path destination = folder(std::string("dest ") + c.name);
        const fs::path executable = temp.native() / (std::string(c.name) + ".exe");
        ASSERT_EQ(mksfx(c.options + " --destination " + quoted(destination) + " " + quoted(executable) + " " +
                        quoted(payload)),
                  0);
        ASSERT_EQ(e2e::runProgram(executable, "-q", temp.native()), 0);
        if (c.runs) {
            ASSERT_TRUE(e2e::waitForFile(destination / "ran.txt", 60)) << "the RUN command did not start";
        }
        std::map<std::string, e2e::FileState> extracted = e2e::readTree(destination);
        // What the started run_target.exe notes beside itself.
        extracted.erase("ran.txt");
        extracted.erase("cwd.txt");
        ASSERT_EQ(extracted.size(), expected.size());
        for (const auto& [name, state] : expected) {
            ASSERT_EQ(extracted.count(name), 1u) << name;
            EXPECT_EQ(extracted[name].bytes, state.bytes) << name;
            // MS-DOS times keep even seconds.
            EXPECT_LE(std::llabs(extracted[name].modifiedSeconds - state.modifiedSeconds), 2) << name;
        }
    }
}

TEST_F(MksfxUnderWine, TheStubFindsTheResourcesTheOptionsWrote) {
    const fs::path executable = temp.native() / "configured.exe";
    ASSERT_EQ(mksfx("--run \"setup.exe /S\" --destination temp --no-confirm --icon " + quoted(iconPath()) + " " +
                    quoted(executable) + " " + quoted(payload)),
              0);
    EXPECT_EQ(loadResource(executable, RT_RCDATA, "RUN"), std::string("setup.exe /S\0", 13));
    EXPECT_EQ(loadResource(executable, RT_RCDATA, "DESTINATION"), std::string("\x03"));
    EXPECT_FALSE(loadResource(executable, RT_DIALOG, "CONFIRMATION"));
    EXPECT_EQ(loadResource(executable, RT_DIALOG, "DESTINATION"), loadResource(e2e::stubPath(), RT_DIALOG, "DESTINATION"));
    EXPECT_EQ(loadResource(executable, RT_DIALOG, "PROGRESS"), loadResource(e2e::stubPath(), RT_DIALOG, "PROGRESS"));
    std::optional<std::string> group = loadResource(executable, RT_GROUP_ICON, "ICON");
    ASSERT_TRUE(group);
    EXPECT_EQ(group->size(), 6u + 2 * 14);  // the test icon's two images
}

TEST_F(MksfxUnderWine, WithoutDialogsAnInteractiveRunAsksNothing) {
    const fs::path destination = folder("silent");
    const fs::path executable = temp.native() / "silent.exe";
    ASSERT_EQ(mksfx("--no-confirm --no-destination-prompt --no-progress --run run_target.exe --destination " +
                    quoted(destination) + " " + quoted(executable) + " " + quoted(payload)),
              0);
    // No command-line switch: the interactive path, with every window left out.
    EXPECT_EQ(e2e::runProgram(executable, "", temp.native(), 60), 0);
    EXPECT_TRUE(e2e::waitForFile(destination / "ran.txt", 60));
    EXPECT_EQ(testsupport::readFile(destination / "readme.txt"), "read me\r\n");
}

TEST_F(MksfxUnderWine, ABuiltArchiveIsTheStubOfTheNextOne) {
    const fs::path first = temp.native() / "first.exe";
    const fs::path second = temp.native() / "second.exe";
    const fs::path destination = folder("second");
    ASSERT_EQ(mksfx("--run run_target.exe " + quoted(first) + " " + quoted(payload)), 0);
    ASSERT_EQ(mksfx("--stub " + quoted(first) + " --destination " + quoted(destination) + " " + quoted(second) + " " +
                    quoted(payload)),
              0);
    EXPECT_EQ(loadResource(second, RT_RCDATA, "RUN"), std::string("run_target.exe\0", 15));
    for (const char* dialog : {"CONFIRMATION", "DESTINATION", "PROGRESS"})
        EXPECT_EQ(loadResource(second, RT_DIALOG, dialog), loadResource(e2e::stubPath(), RT_DIALOG, dialog)) << dialog;
    EXPECT_EQ(e2e::runProgram(second, "-q", temp.native()), 0);
    EXPECT_TRUE(e2e::waitForFile(destination / "ran.txt", 60));
}

TEST_F(MksfxUnderWine, AZipFromAnotherToolIsTakenAsItIs) {
    ZIPSFX_REQUIRE_CORPUS();
    const fs::path zip = testsupport::corpusDir() / "deflate";
    fs::path archive;
    for (const auto& entry : fs::directory_iterator(zip))
        if (entry.path().extension() == ".zip" && (archive.empty() || entry.path() < archive)) archive = entry.path();
    ASSERT_FALSE(archive.empty());
    const fs::path executable = temp.native() / "taken.exe";
    ASSERT_EQ(mksfx(quoted(executable) + " " + quoted(archive)), 0);
    std::string built = testsupport::readFile(executable);
    std::string original = testsupport::readFile(archive);
    ASSERT_GT(built.size(), original.size());
    EXPECT_EQ(built.substr(built.size() - original.size()), original);
    EXPECT_EQ(e2e::runProgram(executable, "-q", folder("taken")), 0);
}

TEST_F(MksfxUnderWine, RefusalsExitWithOneAndWriteNothing) {
    testsupport::writeFile(temp.native() / "plain.txt", "not an executable");
    const fs::path output = temp.native() / "refused.exe";
    const std::vector<std::string> refused = {
        quoted(output) + " " + quoted(temp.native() / "missing"),
        "--stub " + quoted(temp.native() / "plain.txt") + " " + quoted(output) + " " + quoted(payload),
        "--icon " + quoted(temp.native() / "plain.txt") + " " + quoted(output) + " " + quoted(payload),
        quoted(temp.native() / "no such folder" / "x.exe") + " " + quoted(payload),
    };
    for (const std::string& arguments : refused) {
        EXPECT_EQ(mksfx(arguments), 1) << arguments;
        EXPECT_FALSE(fs::exists(output)) << arguments;
    }
    EXPECT_EQ(mksfx("--level 12 " + quoted(output) + " " + quoted(payload)), 2);
}

}  // namespace
