// mksfx.exe and the archives it makes, run for real under Wine: every option alone and
// combined, the stub finding its edited resources, a built archive reused as the stub, a ZIP
// made by another tool taken as it is, a build from a config file, and the refusals' exit code.
#include <gtest/gtest.h>

#include <windows.h>

#include <map>
#include <string>
#include <vector>

#include "tests/e2e/e2e_support.h"
#include "tests/support/test_support.h"
#include "tests/support/test_zip_builder.h"

namespace {

namespace fs = std::filesystem;

fs::path mksfxPath() {
    return e2e::fromUnix(ZIPSFX_MKSFX);
}
fs::path iconPath() {
    return e2e::fromUnix(ZIPSFX_TEST_ICON);
}

// Keeps a path with spaces, such as "dest run", one argument. Quotes inside the path are not
// escaped; a Windows file name cannot contain them.
std::string quoted(const fs::path& path) {
    return "\"" + path.string() + "\"";
}

// A resource of a file as Windows' own loader finds it, or nothing.
std::optional<std::string> loadResource(const fs::path& file, LPCSTR type, LPCSTR name) {
    // Loaded as data only: no code of the executable runs and its imports are not resolved.
    HMODULE module = LoadLibraryExA(file.string().c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    // Throwing here keeps a file that cannot be loaded apart from a file that loads but lacks the
    // resource, which answers nothing. Tests that expect a dialog to be gone depend on that
    // difference.
    if (module == nullptr) throw std::runtime_error("Windows cannot load " + file.string());
    std::optional<std::string> data;
    if (HRSRC found = FindResourceA(module, name, type)) {
        const char* bytes = static_cast<const char*>(LockResource(LoadResource(module, found)));
        // The length is passed because resource bytes may contain NULs and need not end in one.
        // The copy has to be made before FreeLibrary, since the pointer leads into the loaded
        // module.
        data = std::string(bytes, SizeofResource(module, found));
    }
    FreeLibrary(module);
    return data;
}

class MksfxUnderWine : public testing::Test {
protected:
    // The payload covers the shapes an archive can get wrong: an empty folder, a file of no bytes,
    // a file three folders down with 100000 repeated bytes that compress well, and a real program
    // for --run to start out of the extracted files.
    void SetUp() override {
        payload = temp.native() / "payload";
        fs::create_directories(payload / "docs" / "empty");
        fs::create_directories(payload / "a" / "b" / "c");
        testsupport::writeFile(payload / "readme.txt", "read me\r\n");
        testsupport::writeFile(payload / "docs" / "zero.bin", "");
        testsupport::writeFile(payload / "a" / "b" / "c" / "deep.txt", std::string(100000, 'z'));
        fs::copy_file(e2e::runTargetPath(), payload / "run_target.exe");
    }

    // Answers the exit code of mksfx, started with the temporary folder as its working directory.
    // Paths in the arguments have to be quoted by the caller.
    int mksfx(const std::string& arguments) {
        return e2e::runProgram(mksfxPath(), arguments, temp.native());
    }

    // Creates the folder at once, so a test can hand it over as an existing destination or working
    // directory.
    fs::path folder(const std::string& name) {
        fs::path path = temp.native() / name;
        fs::create_directories(path);
        return path;
    }

    testsupport::TempDir temp;
    fs::path payload;
};

// Each case builds an archive with its options, extracts it quietly and compares the result with
// the payload by name, content and time. One payload serves all the cases, so an option that
// changed what is packed would show as a difference.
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
        {"all",
         "--run run_target.exe --method deflate --level 9 --icon " + quoted(iconPath()) +
             " --no-confirm --no-destination-prompt --no-progress --destination current",
         true},
    };
    // Read once before the loop, so that each case is held against the same state of the payload.
    const std::map<std::string, e2e::FileState> expected = e2e::readTree(payload);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A folder for each case keeps the files of one from being counted in the next. The space
        // in its name also tests the quoting of --destination.
        const fs::path destination = folder(std::string("dest ") + c.name);
        const fs::path executable = temp.native() / (std::string(c.name) + ".exe");
        // The test's own --destination comes after the case's options. In the case "all" it
        // therefore follows "--destination current", and the checks below hold only if the later
        // one wins.
        ASSERT_EQ(mksfx(c.options + " --destination " + quoted(destination) + " " +
                        quoted(executable) + " " + quoted(payload)),
                  0);
        ASSERT_EQ(e2e::runProgram(executable, "-q", temp.native()), 0);
        // The archive can exit before the program it started has written its file, so the test
        // waits for the file instead of looking once.
        if (c.runs) {
            ASSERT_TRUE(e2e::waitForFile(destination / "ran.txt", 60))
                << "the RUN command did not start";
        }
        std::map<std::string, e2e::FileState> extracted = e2e::readTree(destination);
        // What the started run_target.exe notes beside itself.
        extracted.erase("ran.txt");
        // Erasing a name that is not there does nothing, so the cases without --run pass through
        // the same two lines.
        extracted.erase("cwd.txt");
        // Equal counts, together with each expected name being found below, mean that the two
        // trees hold the same names and nothing extra was extracted.
        ASSERT_EQ(extracted.size(), expected.size());
        for (const auto& [name, state] : expected) {
            // This must stop the test before the next line, where operator[] would quietly add an
            // empty entry for a missing name.
            ASSERT_EQ(extracted.count(name), 1u) << name;
            EXPECT_EQ(extracted[name].bytes, state.bytes) << name;
            // MS-DOS times keep even seconds.
            EXPECT_LE(std::llabs(extracted[name].modifiedSeconds - state.modifiedSeconds), 2)
                << name;
        }
    }
}

// mksfx.exe encrypts a folder with AES-256 through the system's CNG (its salts from
// BCryptGenRandom); the stub extracts it with -p. An encrypted ZIP of 7-Zip's is taken as it
// is: without a password mksfx.exe says which entries it could not test and builds.
TEST_F(MksfxUnderWine, PasswordEncryptsTheFolderAndEncryptedZipsAreTakenAsTheyAre) {
    const fs::path passwordFile = temp.native() / "password.txt";
    testsupport::writeFile(passwordFile, "SECRET\r\n");
    const fs::path destination = folder("dest");
    const fs::path executable = temp.native() / "encrypted.exe";
    ASSERT_EQ(mksfx("--switches --password-file " + quoted(passwordFile) + " --destination " +
                    quoted(destination) + " " + quoted(executable) + " " + quoted(payload)),
              0);
    const std::string archive = testsupport::readFile(executable);
    EXPECT_NE(archive.find("readme.txt"), std::string::npos) << "the names are not readable";
    // A wrong password leaves the folders (not encrypted) and no file.
    const fs::path wrong = folder("wrong");
    EXPECT_EQ(e2e::runProgram(executable, "-s -p WRONG -d " + quoted(wrong), temp.native()), 2);
    for (const auto& item : e2e::readTree(wrong)) EXPECT_EQ(item.first.back(), '/') << item.first;
    ASSERT_EQ(e2e::runProgram(executable, "-s -p SECRET", temp.native()), 0);
    std::map<std::string, std::string> expected;
    for (const auto& [name, state] : e2e::readTree(payload)) expected[name] = state.bytes;
    std::map<std::string, std::string> extracted;
    for (const auto& [name, state] : e2e::readTree(destination)) extracted[name] = state.bytes;
    EXPECT_EQ(extracted.size(), expected.size());
    EXPECT_TRUE(extracted == expected) << "the extracted files differ";

    const fs::path zip = e2e::fromUnix(ZIPSFX_E2E_ENCRYPTED_ARCHIVES) / "mixed.zip";
    const e2e::Outcome untested = e2e::runCapturing(
        mksfxPath(), quoted(temp.native() / "taken.exe") + " " + quoted(zip), temp.native(), 120);
    EXPECT_EQ(untested.exitCode, 0) << untested.errorOutput;
    EXPECT_NE(untested.errorOutput.find("mksfx: warning: 1 encrypted entry not tested (no "
                                        "password; --password-file FILE tests them): "
                                        "\"secret.txt\""),
              std::string::npos)
        << untested.errorOutput;
    const e2e::Outcome tested =
        e2e::runCapturing(mksfxPath(),
                          "--password-file " + quoted(passwordFile) + " " +
                              quoted(temp.native() / "tested.exe") + " " + quoted(zip),
                          temp.native(), 120);
    EXPECT_EQ(tested.exitCode, 0) << tested.errorOutput;
    EXPECT_EQ(tested.errorOutput.find("warning"), std::string::npos) << tested.errorOutput;
}

TEST_F(MksfxUnderWine, TheStubFindsTheResourcesTheOptionsWrote) {
    const fs::path executable = temp.native() / "configured.exe";
    // The stub starts only a program of the archive.
    testsupport::writeFile(payload / "setup.exe", "MZ");
    ASSERT_EQ(mksfx("--run \"setup.exe /S\" --destination temp --no-confirm --icon " +
                    quoted(iconPath()) + " " + quoted(executable) + " " + quoted(payload)),
              0);
    EXPECT_EQ(loadResource(executable, RT_RCDATA, "RUN"), std::string("setup.exe /S\0", 13));
    EXPECT_EQ(loadResource(executable, RT_RCDATA, "DESTINATION"), std::string("\x03"));
    EXPECT_FALSE(loadResource(executable, RT_DIALOG, "CONFIRMATION"));
    EXPECT_EQ(loadResource(executable, RT_DIALOG, "DESTINATION"),
              loadResource(e2e::stubPath(), RT_DIALOG, "DESTINATION"));
    EXPECT_EQ(loadResource(executable, RT_DIALOG, "PROGRESS"),
              loadResource(e2e::stubPath(), RT_DIALOG, "PROGRESS"));
    std::optional<std::string> group = loadResource(executable, RT_GROUP_ICON, "ICON");
    ASSERT_TRUE(group);
    EXPECT_EQ(group->size(), 6u + 2 * 14);  // the test icon's two images
}

// A window that was still shown would wait for an answer nobody gives here, so a normal exit with
// code 0 is the proof that none appeared.
TEST_F(MksfxUnderWine, WithoutDialogsAnInteractiveRunAsksNothing) {
    const fs::path destination = folder("silent");
    const fs::path executable = temp.native() / "silent.exe";
    ASSERT_EQ(mksfx("--no-confirm --no-destination-prompt --no-progress --run run_target.exe "
                    "--destination " +
                    quoted(destination) + " " + quoted(executable) + " " + quoted(payload)),
              0);
    // No command-line switch: the interactive path, with every window left out.
    EXPECT_EQ(e2e::runProgram(executable, "", temp.native(), 60), 0);
    EXPECT_TRUE(e2e::waitForFile(destination / "ran.txt", 60));
    EXPECT_EQ(testsupport::readFile(destination / "readme.txt"), "read me\r\n");
}

// A build described by a config file in a folder of its own, mksfx.exe started elsewhere:
// its relative paths (icon, output, input) are the file's folder's, and the command line's
// option replaces the file's.
TEST_F(MksfxUnderWine, ABuildFromAConfigFile) {
    const fs::path ci = folder("ci");
    fs::create_directories(ci / "dist");
    fs::copy_file(iconPath(), ci / "app.ico");
    const fs::path destination = folder("from config");
    testsupport::writeFile(ci / "setup.ini",
                           "; the release build\r\n"
                           "output = dist\\setup.exe\r\n"
                           "input = ..\\payload\r\n"
                           "icon = app.ico\r\n"
                           "run = run_target.exe\r\n"
                           "destination = " +
                               destination.string() +
                               "\r\n"
                               "no-confirm = true\r\n"
                               "no-progress = yes\r\n"
                               "level = 12\r\n");
    ASSERT_EQ(mksfx("--config " + quoted(ci / "setup.ini") + " --level 9"), 0);
    const fs::path executable = ci / "dist" / "setup.exe";
    EXPECT_EQ(loadResource(executable, RT_RCDATA, "RUN"), std::string("run_target.exe\0", 15));
    EXPECT_FALSE(loadResource(executable, RT_DIALOG, "CONFIRMATION"));
    std::optional<std::string> group = loadResource(executable, RT_GROUP_ICON, "ICON");
    ASSERT_TRUE(group);
    EXPECT_EQ(group->size(), 6u + 2 * 14);  // the test icon's two images
    ASSERT_EQ(e2e::runProgram(executable, "-q", temp.native()), 0);
    EXPECT_TRUE(e2e::waitForFile(destination / "ran.txt", 60));
    EXPECT_EQ(testsupport::readFile(destination / "readme.txt"), "read me\r\n");
    // The file's own level 12 is refused once nothing replaces it.
    EXPECT_EQ(mksfx("--config " + quoted(ci / "setup.ini")), 2);
}

// The second build names no --run, so its RUN resource can only have come from the first archive,
// while --destination is given anew. This shows that a stub's settings carry over unless an option
// replaces them.
TEST_F(MksfxUnderWine, ABuiltArchiveIsTheStubOfTheNextOne) {
    const fs::path first = temp.native() / "first.exe";
    const fs::path second = temp.native() / "second.exe";
    const fs::path destination = folder("second");
    ASSERT_EQ(mksfx("--run run_target.exe " + quoted(first) + " " + quoted(payload)), 0);
    ASSERT_EQ(mksfx("--stub " + quoted(first) + " --destination " + quoted(destination) + " " +
                    quoted(second) + " " + quoted(payload)),
              0);
    // Fourteen characters and the terminating NUL.
    EXPECT_EQ(loadResource(second, RT_RCDATA, "RUN"), std::string("run_target.exe\0", 15));
    for (const char* dialog : {"CONFIRMATION", "DESTINATION", "PROGRESS"})
        EXPECT_EQ(loadResource(second, RT_DIALOG, dialog),
                  loadResource(e2e::stubPath(), RT_DIALOG, dialog))
            << dialog;
    // The second archive must extract its own payload to its own destination and still start the
    // inherited command.
    EXPECT_EQ(e2e::runProgram(second, "-q", temp.native()), 0);
    EXPECT_TRUE(e2e::waitForFile(destination / "ran.txt", 60));
}

// Takes a ZIP made elsewhere and checks that its entries are copied unchanged behind the stub. The
// offsets in its directory must either be moved by the stub's length or, in the one case checked
// below, be left as they were.
TEST_F(MksfxUnderWine, AZipFromAnotherToolKeepsItsEntries) {
    ZIPSFX_REQUIRE_CORPUS();
    // The smallest: an archive shorter than the stub cannot hold a header where the stub's
    // first reading of file positions looks (start + position), so mksfx writes them. A larger
    // one may, by the stub's size, and then rightly keeps its offsets as they were.
    const fs::path zip = testsupport::corpusDir() / "deflate";
    fs::path archive;
    // Picks the smallest .zip in the folder. The test for an empty path comes first because the
    // first candidate has nothing to be compared with, and the size of an empty path cannot be
    // asked.
    for (const auto& entry : fs::directory_iterator(zip))
        if (entry.path().extension() == ".zip" &&
            (archive.empty() || fs::file_size(entry.path()) < fs::file_size(archive)))
            archive = entry.path();
    ASSERT_FALSE(archive.empty());
    const fs::path executable = temp.native() / "taken.exe";
    ASSERT_EQ(mksfx(quoted(executable) + " " + quoted(archive)), 0);
    std::string built = testsupport::readFile(executable);
    std::string original = testsupport::readFile(archive);
    // Stops the test before the subtraction below, which is unsigned and would wrap if the result
    // were shorter than the archive.
    ASSERT_GT(built.size(), original.size());
    // Entries and their data as they were, up to the central directory, whose offsets and
    // the end record's now count from the executable's first byte.
    const size_t start = built.size() - original.size();
    // The first central directory signature marks where the entries and their data end. What lies
    // before it holds no offsets, so it must match exactly.
    const size_t directory = original.find(std::string("PK\x01\x02", 4));
    EXPECT_EQ(built.substr(start, directory), original.substr(0, directory));
    // Searched from the back because the end record is the last record of a ZIP.
    const size_t end = built.rfind(std::string("PK\x05\x06", 4));
    // Bytes 16 to 19 of the end record hold the offset of the central directory, lowest byte
    // first.
    const std::string offset = built.substr(end + 16, 4);
    // The bytes 00 10 02 00, for example, give 0x00021000, or 135168. The highest byte is widened
    // before its shift, since shifting it by 24 as an int could reach the sign bit.
    const auto stored = static_cast<size_t>(
        static_cast<unsigned char>(offset[0]) | static_cast<unsigned char>(offset[1]) << 8 |
        static_cast<unsigned char>(offset[2]) << 16 |
        static_cast<size_t>(static_cast<unsigned char>(offset[3])) << 24);
    // With a start of 200000 and the directory at 500 in the original, a moved offset reads 200500
    // and a kept one 500.
    if (stored != start + directory) {
        // The one exception: where the stub, trying a stored offset from the archive's start
        // first, would meet a byte that starts a record (the 'P' of "PK"), the offsets stay
        // as they were. Which archives meet one depends on the stub's size.
        EXPECT_EQ(stored, directory);
        // A moved directory offset would be start + stored, and the stub first adds start to it
        // once more. With the numbers above it would look at 200000 + 500 + 200000 = 400500.
        // Beyond the end of the file nothing can be misread, so the size is tested before the
        // byte.
        bool misread =
            built.size() > start + stored + start && built[start + stored + start] == 'P';
        // The same question for the local headers: the first is at 0, and each later one is found
        // by its signature before the central directory. One position that could be misread is
        // enough to explain why the offsets were kept.
        for (size_t at = 0; !misread && at < directory;
             at = original.find(std::string("PK\x03\x04", 4), at + 1)) {
            if (at == std::string::npos) break;
            misread = start + start + at < built.size() && built[start + start + at] == 'P';
        }
        EXPECT_TRUE(misread) << "archive offsets kept although the stub would read file positions";
    }
    // The archive has to extract whichever kind of offsets it ended up with.
    EXPECT_EQ(e2e::runProgram(executable, "-q", folder("taken")), 0);
}

// One text of a file's version information, as Windows' version library answers it.
std::optional<std::string> versionText(const std::vector<char>& info, const std::string& key) {
    void* value = nullptr;
    UINT length = 0;
    // The block's name is the language 0409 and the code page 04B0 in hexadecimal. It is the same
    // pair the Translation entry must announce, where the code page appears as decimal 1200.
    const std::string path = "\\StringFileInfo\\040904B0\\" + key;
    // A missing key and an empty value both answer nothing.
    if (!VerQueryValueA(info.data(), path.c_str(), &value, &length) || length == 0)
        return std::nullopt;
    // Copies the text out, since the pointer leads into the caller's buffer.
    return std::string(static_cast<const char*>(value));
}

// Version numbers are stored twice, as packed numbers in the fixed block and as texts in the
// string table. The test reads both through Windows' version library, then checks the announced
// language and that the archive still extracts.
TEST_F(MksfxUnderWine, VersionInformationAsWindowsReadsIt) {
    const fs::path executable = temp.native() / "versioned.exe";
    ASSERT_EQ(
        mksfx("--product-name \"Example Tools\" --product-version 2.5 --company \"Example Ltd\" "
              "--description \"Example Tools setup\" --copyright \"(c) 2024 Example Ltd\" "
              "--file-version 1.2.3.4 " +
              quoted(executable) + " " + quoted(payload)),
        0);
    // The function asks for this second argument but only sets it to zero.
    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeA(executable.string().c_str(), &ignored);
    ASSERT_GT(size, 0u) << "no version information";
    std::vector<char> info(size);
    ASSERT_TRUE(GetFileVersionInfoA(executable.string().c_str(), 0, size, info.data()));

    // Points into info after the query, so it is valid only as long as that vector is and is not
    // freed.
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT length = 0;
    ASSERT_TRUE(VerQueryValueA(info.data(), "\\", reinterpret_cast<void**>(&fixed), &length));
    ASSERT_EQ(length, sizeof(VS_FIXEDFILEINFO));
    EXPECT_EQ(fixed->dwSignature, 0xFEEF04BDu);
    EXPECT_EQ(fixed->dwFileVersionMS, 0x00010002u);
    EXPECT_EQ(fixed->dwFileVersionLS, 0x00030004u);
    // Version 2.5 has only two parts. The missing ones count as zero in the fixed block, while the
    // text below stays "2.5" as it was typed.
    EXPECT_EQ(fixed->dwProductVersionMS, 0x00020005u);
    EXPECT_EQ(fixed->dwProductVersionLS, 0u);
    EXPECT_EQ(fixed->dwFileType, static_cast<DWORD>(VFT_APP));

    const std::pair<const char*, const char*> strings[] = {
        {"ProductName", "Example Tools"},
        {"ProductVersion", "2.5"},
        {"CompanyName", "Example Ltd"},
        {"FileDescription", "Example Tools setup"},
        {"LegalCopyright", "(c) 2024 Example Ltd"},
        {"FileVersion", "1.2.3.4"},
    };
    for (const auto& [key, value] : strings) EXPECT_EQ(versionText(info, key), value) << key;

    WORD* translation = nullptr;
    ASSERT_TRUE(VerQueryValueA(info.data(), "\\VarFileInfo\\Translation",
                               reinterpret_cast<void**>(&translation), &length));
    // Four bytes are exactly one pair of language and code page.
    ASSERT_EQ(length, 4u);
    EXPECT_EQ(translation[0], 0x0409);
    EXPECT_EQ(translation[1], 1200);
    // The archive still extracts.
    EXPECT_EQ(e2e::runProgram(executable, "-q", folder("versioned")), 0);
}

// Checks that the title reaches all three dialogs and that --admin changes the manifest in one
// place only.
TEST_F(MksfxUnderWine, TextsAndElevationAsWindowsLoadsThem) {
    const fs::path executable = temp.native() / "texts.exe";
    ASSERT_EQ(mksfx("--admin --title \"Example setup\" --prompt \"Install Example Tools?\" " +
                    quoted(executable) + " " + quoted(payload)),
              0);
    for (const char* dialog : {"CONFIRMATION", "DESTINATION", "PROGRESS"}) {
        std::optional<std::string> data = loadResource(executable, RT_DIALOG, dialog);
        ASSERT_TRUE(data) << dialog;
        std::string caption;  // UTF-16 with its terminator, as the template stores it
        // Each ASCII character becomes two bytes, the low one first: 'E' is 45 00. The 13
        // characters and the terminator make 28 bytes, which are searched for anywhere in the
        // template.
        for (char c : std::string("Example setup")) caption += std::string{c, '\0'};
        caption += std::string(2, '\0');
        EXPECT_NE(data->find(caption), std::string::npos) << dialog;
    }
    // An application's manifest is the resource with the number 1, so its name is passed as an
    // integer and not as text.
    std::optional<std::string> manifest =
        loadResource(executable, RT_MANIFEST, MAKEINTRESOURCEA(1));
    std::optional<std::string> original =
        loadResource(e2e::stubPath(), RT_MANIFEST, MAKEINTRESOURCEA(1));
    ASSERT_TRUE(manifest && original);
    std::string expected = *original;
    // The 11 characters replaced are the nine of asInvoker and its two quotes. Comparing the whole
    // manifest afterwards shows that no other byte changed.
    expected.replace(expected.find("\"asInvoker\""), 11, "\"requireAdministrator\"");
    EXPECT_EQ(*manifest, expected);
}

std::string quotedUtf8(const fs::path& path) {
    return "\"" + path.u8string() + "\"";
}

// Names beyond the ANSI code page reach mksfx.exe whole through the wide command line and
// its file calls: output, folder, the files in it and the destination.
TEST_F(MksfxUnderWine, OutputAndFolderNamedInAnyScript) {
    const char* const names[] = {
        "Zo\xC3\xAB",  // Zoë
        "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E\xE3\x81\xAE\xE3\x83\x95\xE3\x82\xA9"
        "\xE3\x83\xAB\xE3\x83\x80",  // 日本語のフォルダ
    };
    for (const char* name : names) {
        SCOPED_TRACE(name);
        const fs::path source = temp.native() / fs::u8path(name);
        fs::create_directories(source / fs::u8path(name));
        testsupport::writeFile(source / fs::u8path(std::string(name) + ".txt"), "one");
        testsupport::writeFile(source / fs::u8path(name) / "plain.txt", "two");
        const fs::path executable = temp.native() / fs::u8path(std::string(name) + ".exe");
        const fs::path destination = temp.native() / fs::u8path("dest " + std::string(name));
        fs::create_directories(destination);
        ASSERT_EQ(mksfx("--destination " + quotedUtf8(destination) + " " + quotedUtf8(executable) +
                        " " + quotedUtf8(source)),
                  0);
        ASSERT_TRUE(fs::is_regular_file(executable));
        ASSERT_EQ(e2e::runProgram(executable, "-q", temp.native()), 0);
        const std::map<std::string, e2e::FileState> expected = e2e::readTree(source);
        const std::map<std::string, e2e::FileState> extracted = e2e::readTree(destination);
        ASSERT_EQ(extracted.size(), expected.size());
        for (const auto& [entry, state] : expected) {
            ASSERT_EQ(extracted.count(entry), 1u) << entry;
            EXPECT_EQ(extracted.at(entry).bytes, state.bytes) << entry;
        }
    }
}

TEST_F(MksfxUnderWine, RefusalsExitWithOneAndWriteNothing) {
    testsupport::writeFile(temp.native() / "plain.txt", "not an executable");
    // Lists, but the stub would refuse its encrypted entry.
    testsupport::writeFile(temp.native() / "encrypted.zip",
                           testzip::build({testzip::Entry("plain.txt", "x"),
                                           testzip::Entry("secret.txt", "x", 0, 0x0001)}));
    const fs::path output = temp.native() / "refused.exe";
    const std::vector<std::string> refused = {
        quoted(output) + " " + quoted(temp.native() / "missing"),
        "--stub " + quoted(temp.native() / "plain.txt") + " " + quoted(output) + " " +
            quoted(payload),
        "--icon " + quoted(temp.native() / "plain.txt") + " " + quoted(output) + " " +
            quoted(payload),
        quoted(temp.native() / "no such folder" / "x.exe") + " " + quoted(payload),
        quoted(output) + " " + quoted(temp.native() / "encrypted.zip"),
        // The output is a folder, or the input itself.
        quoted(temp.native()) + " " + quoted(payload),
        quoted(temp.native() / "plain.txt") + " " + quoted(temp.native() / "plain.txt"),
        // A program the archive does not hold would never start.
        "--run missing.exe " + quoted(output) + " " + quoted(payload),
    };
    for (const std::string& arguments : refused) {
        EXPECT_EQ(mksfx(arguments), 1) << arguments;
        EXPECT_FALSE(fs::exists(output)) << arguments;
        EXPECT_FALSE(fs::exists(output.string() + ".mksfx-tmp")) << arguments;
    }
    EXPECT_FALSE(fs::exists(temp.native() / "secret.txt"));
    EXPECT_EQ(testsupport::readFile(temp.native() / "plain.txt"), "not an executable");
    EXPECT_EQ(mksfx("--level 12 " + quoted(output) + " " + quoted(payload)), 2);
    EXPECT_EQ(mksfx("--destination \"C:\\what?\" " + quoted(output) + " " + quoted(payload)), 2);
    // Nothing to wait for: the stub has no command of its own.
    EXPECT_EQ(mksfx("--wait " + quoted(output) + " " + quoted(payload)), 2);
    EXPECT_FALSE(fs::exists(output));
}

// mksfx.exe has no bzip2, xz or Zstandard library: it refuses those methods as a command-line
// error that says where they can be written, before anything is made. LZMA, through the LZMA
// SDK's encoder, it writes; its own check then decodes the entries with the stub's engine, so
// the archive is made and extracts under Wine.
TEST_F(MksfxUnderWine, MethodsWithoutALibraryAreRefusedAndLzmaIsWritten) {
    const fs::path output = temp.native() / "method.exe";
    for (const char* method : {"bzip2", "xz", "zstd"}) {
        SCOPED_TRACE(method);
        const e2e::Outcome refused = e2e::runCapturing(
            mksfxPath(),
            std::string("--method ") + method + " " + quoted(output) + " " + quoted(payload),
            temp.native());
        EXPECT_EQ(refused.exitCode, 2);
        EXPECT_NE(refused.errorOutput.find(std::string("cannot write ") + method),
                  std::string::npos)
            << refused.errorOutput;
        EXPECT_NE(refused.errorOutput.find("build the archive with mksfx on Linux"),
                  std::string::npos)
            << refused.errorOutput;
        EXPECT_FALSE(fs::exists(output));
    }

    const fs::path destination = folder("lzma destination");
    const e2e::Outcome built =
        e2e::runCapturing(mksfxPath(),
                          "--method lzma --level 9 --destination " + quoted(destination) + " " +
                              quoted(output) + " " + quoted(payload),
                          temp.native());
    ASSERT_EQ(built.exitCode, 0) << built.errorOutput;
    ASSERT_EQ(e2e::runProgram(output, "-q", temp.native()), 0);
    const std::map<std::string, e2e::FileState> expected = e2e::readTree(payload);
    std::map<std::string, e2e::FileState> extracted = e2e::readTree(destination);
    ASSERT_EQ(extracted.size(), expected.size());
    for (const auto& [name, state] : expected) {
        ASSERT_EQ(extracted.count(name), 1u) << name;
        EXPECT_EQ(extracted[name].bytes, state.bytes) << name;
    }
}

}  // namespace
