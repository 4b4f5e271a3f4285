// The path seam's long form: which full names get which prefix, and that files and folders
// beyond the classic limit are made, found, listed and removed through it under the names
// the callers gave.
#include "io/file_name_calls.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "io/path.h"
#include "tests/support/test_support.h"

namespace {

using io::systemtext::WideString;
using testsupport::TempDir;

WideString wide(const std::string& text) {
    WideString result;
    io::systemtext::toWide(text, result);
    return result;
}

std::string narrow(const WideString& text) {
    return io::systemtext::fromWide(text.data(), text.size());
}

TEST(LongForm, PrefixesLocalAndUncNamesOnly) {
    struct Case {
        const char* what;
        std::string fullName;
        std::string expected;
    };
    const Case cases[] = {
        {"a drive letter's path", "C:\\deep\\tree", "\\\\?\\C:\\deep\\tree"},
        {"a lower-case drive letter", "d:\\x", "\\\\?\\d:\\x"},
        {"a UNC path", "\\\\server\\share\\deep", "\\\\?\\UNC\\server\\share\\deep"},
        {"a name with its prefix already", "\\\\?\\C:\\x", "\\\\?\\C:\\x"},
        {"a UNC name with its prefix already", "\\\\?\\UNC\\s\\x", "\\\\?\\UNC\\s\\x"},
        {"a device", "\\\\.\\pipe\\x", "\\\\.\\pipe\\x"},
        {"the stand-in's POSIX path", "\\tmp\\deep", "\\tmp\\deep"},
        {"a drive without its backslash", "C:deep", "C:deep"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(narrow(io::filenamecalls::longForm(wide(c.fullName))), c.expected);
    }
}

// A 600-unit path, partly Japanese, below the test folder: every call of the seam takes it
// as the caller wrote it, "." and ".." parts and all, which the long form resolves first.
TEST(LongPaths, EveryCallTakesAPathBeyondTheClassicLimit) {
    TempDir dir;
    std::string relative;
    while (relative.size() < 600) relative += std::string(90, 'd') + u8"語" + "\\";
    const std::string folder = dir.path(relative.substr(0, relative.size() - 1));
    ASSERT_GT(io::systemtext::wideLength(folder), 600u);
    const std::string parent = folder.substr(0, folder.rfind('\\'));
    const std::string last = folder.substr(parent.size() + 1);
    const std::string file = folder + "\\file.txt";

    io::Path::createDirectory(folder);
    EXPECT_TRUE(io::Path::isDirectory(folder));
    const std::string detour = folder + "\\..\\" + last + "\\.\\file.txt";
    HANDLE created = io::filenamecalls::createFile(detour, GENERIC_WRITE, 0, CREATE_NEW, 0);
    ASSERT_NE(created, INVALID_HANDLE_VALUE) << GetLastError();
    CloseHandle(created);
    EXPECT_TRUE(io::Path::exists(file));
    EXPECT_NE(io::filenamecalls::attributesOf(file), INVALID_FILE_ATTRIBUTES);

    std::vector<io::filenamecalls::FolderEntry> entries;
    ASSERT_TRUE(io::filenamecalls::listFolder(folder, entries));
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].name, "file.txt");

    std::string absolute = detour;
    io::Path::makeAbsolute(absolute);
    EXPECT_EQ(absolute, file) << "a full name comes back without a prefix";

    const std::string renamed = folder + "\\renamed.txt";
    EXPECT_NE(io::filenamecalls::replaceFile(file, renamed), FALSE) << GetLastError();
    EXPECT_FALSE(io::Path::exists(file));
    EXPECT_NE(io::filenamecalls::replaceFile(renamed, file), FALSE) << GetLastError();

    EXPECT_NE(io::filenamecalls::deleteFile(file), FALSE);
    EXPECT_NE(io::filenamecalls::removeDirectory(folder), FALSE);
    EXPECT_FALSE(io::Path::exists(folder));
    EXPECT_TRUE(io::Path::isDirectory(parent));
}

// A NUL would end the name early for the system: the calls refuse such a name, as the system
// refuses other invalid characters, instead of making the name before it.
TEST(NameCalls, ANameWithANulIsRefusedNotCut) {
    TempDir dir;
    const std::string name = dir.path("kept") + std::string("\0.exe", 5);
    SetLastError(ERROR_SUCCESS);
    EXPECT_EQ(io::filenamecalls::createFile(name, GENERIC_WRITE, 0, CREATE_NEW, 0),
              INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_NAME));
    EXPECT_EQ(io::filenamecalls::createDirectory(name), FALSE);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_NAME));
    EXPECT_FALSE(io::Path::exists(dir.path("kept")));
}

// The rename that puts a finished file in place: a file of the new name is replaced, a folder
// of that name is not, and a failure leaves both names as they were.
TEST(NameCalls, ReplaceFileReplacesAFileButNoFolder) {
    enum class Target { None, File, Folder };
    const struct Case {
        const char* description;
        bool source;
        Target target;
        bool moved;
        DWORD error;  // when it is not moved
    } cases[] = {
        {"a new name", true, Target::None, true, ERROR_SUCCESS},
        {"a file's name", true, Target::File, true, ERROR_SUCCESS},
        {"a folder's name", true, Target::Folder, false, ERROR_ACCESS_DENIED},
        {"no file to rename", false, Target::None, false, ERROR_FILE_NOT_FOUND},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.description);
        TempDir dir;
        if (c.source) testsupport::writeFile(dir.native() / "new.tmp", "new contents");
        if (c.target == Target::File) testsupport::writeFile(dir.native() / "out.exe", "old");
        if (c.target == Target::Folder) io::Path::createDirectory(dir.path("out.exe"));
        const BOOL moved = io::filenamecalls::replaceFile(dir.path("new.tmp"), dir.path("out.exe"));
        EXPECT_EQ(moved != FALSE, c.moved);
        if (c.moved) {
            EXPECT_EQ(testsupport::readFile(dir.native() / "out.exe"), "new contents");
            EXPECT_FALSE(io::Path::exists(dir.path("new.tmp")));
        } else {
            EXPECT_EQ(GetLastError(), c.error);
            EXPECT_EQ(io::Path::exists(dir.path("new.tmp")), c.source);
            EXPECT_EQ(io::Path::isDirectory(dir.path("out.exe")), c.target == Target::Folder);
        }
    }
}

// CreateProcess and the library loader take no long form: their paths keep the classic
// limit and fail before the call.
TEST(LongPaths, CallsWithoutALongFormKeepTheClassicLimit) {
    TempDir dir;
    const std::string program = dir.path(std::string(260, 'p') + ".exe");
    SetLastError(ERROR_SUCCESS);
    EXPECT_EQ(io::filenamecalls::startProgram(program, "\"" + program + "\"", dir.path()), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILENAME_EXCED_RANGE));
    EXPECT_EQ(io::filenamecalls::startProgram(dir.path("p.exe"), "p.exe",
                                              dir.path(std::string(260, 'f'))),
              nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILENAME_EXCED_RANGE));
    EXPECT_EQ(io::filenamecalls::loadLibrary(dir.path(std::string(260, 'l') + ".dll")), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILENAME_EXCED_RANGE));
}

}  // namespace
