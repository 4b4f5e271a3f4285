// The file calls as the system relies on them: dispositions, sharing, the 32-bit file pointer,
// access checks and full path names. The same cases run against the POSIX stand-in (host
// build) and against Win32 under Wine (windows build), which keeps the stand-in honest.
#include "platform/win32.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/support/test_support.h"

#ifndef _WIN32
#include "platform/posix/faults.h"
#endif

namespace {

using testsupport::readFile;
using testsupport::TempDir;
using testsupport::writeFile;

constexpr DWORD READ = GENERIC_READ;
constexpr DWORD WRITE = GENERIC_WRITE;
constexpr DWORD BOTH = GENERIC_READ | GENERIC_WRITE;
// Deletion is not included: a handle opened with this still blocks DeleteFileA.
constexpr DWORD SHARE_ALL = FILE_SHARE_READ | FILE_SHARE_WRITE;

// The defaults open a file that exists and neither create nor empty it. The caller owns the handle
// and has to close it; a refused open returns INVALID_HANDLE_VALUE and leaves nothing to close.
HANDLE openFile(const std::string& path, DWORD access, DWORD share,
                DWORD disposition = OPEN_EXISTING, DWORD flags = 0) {
    return CreateFileA(path.c_str(), access, share, nullptr, disposition, flags, nullptr);
}

TEST(CreateFile, DispositionsOnExistingAndMissingFiles) {
    struct Case {
        const char* what;
        bool exists;
        DWORD access;
        DWORD disposition;
        bool opens;
        // An error code here does not mean that the open failed: CREATE_ALWAYS and OPEN_ALWAYS
        // succeed over an existing file and still report ERROR_ALREADY_EXISTS. Only the handle
        // tells success.
        DWORD error;                // GetLastError() afterwards
        const char* contentsAfter;  // nullptr: no file afterwards
    };
    // A file that exists holds "old" beforehand, so "old" afterwards means untouched and "" means
    // emptied or newly created. TRUNCATE_EXISTING is asked for with write access, which it
    // requires.
    const Case cases[] = {
        {"create new over a file", true, BOTH, CREATE_NEW, false, ERROR_FILE_EXISTS, "old"},
        {"create new", false, BOTH, CREATE_NEW, true, ERROR_SUCCESS, ""},
        {"create always over a file", true, BOTH, CREATE_ALWAYS, true, ERROR_ALREADY_EXISTS, ""},
        {"create always", false, BOTH, CREATE_ALWAYS, true, ERROR_SUCCESS, ""},
        {"open existing", true, READ, OPEN_EXISTING, true, ERROR_SUCCESS, "old"},
        {"open existing, missing", false, READ, OPEN_EXISTING, false, ERROR_FILE_NOT_FOUND,
         nullptr},
        {"open always over a file", true, BOTH, OPEN_ALWAYS, true, ERROR_ALREADY_EXISTS, "old"},
        {"open always", false, BOTH, OPEN_ALWAYS, true, ERROR_SUCCESS, ""},
        {"truncate existing", true, WRITE, TRUNCATE_EXISTING, true, ERROR_SUCCESS, ""},
        {"truncate existing, missing", false, WRITE, TRUNCATE_EXISTING, false, ERROR_FILE_NOT_FOUND,
         nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        if (c.exists) writeFile(dir.native() / "f", "old");
        HANDLE handle = openFile(dir.path("f"), c.access, 0, c.disposition);
        // Taken at once, since a later call may overwrite the last error. Nothing here resets it
        // beforehand, so the ERROR_SUCCESS cases also need the open itself to clear it.
        const DWORD error = GetLastError();
        EXPECT_EQ(handle != INVALID_HANDLE_VALUE, c.opens);
        EXPECT_EQ(error, c.error);
        // The handle shares nothing, so it has to be closed before the contents can be read back.
        if (handle != INVALID_HANDLE_VALUE) CloseHandle(handle);
        if (c.contentsAfter) {
            EXPECT_EQ(readFile(dir.native() / "f"), c.contentsAfter);
        } else {
            // A refused open must not leave an empty file behind.
            EXPECT_FALSE(std::filesystem::exists(dir.native() / "f"));
        }
    }
}

// A link has a name of its own: CREATE_NEW fails on it as on a file, and neither creates nor
// opens what the link points at, even where that is nothing at all.
TEST(CreateFile, CreateNewFailsOnALinkWithoutFollowingIt) {
    struct Case {
        const char* what;
        const char* targetContents;  // nullptr: the link points nowhere
    };
    const Case cases[] = {{"a link to nowhere", nullptr}, {"a link to a file", "linked"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        std::filesystem::create_directory(dir.native() / "dest");
        if (c.targetContents) writeFile(dir.native() / "target", c.targetContents);
        // A relative target is resolved from the folder that holds the link, so "../target" in
        // dest names the file beside dest.
        testsupport::makeSymlink("../target", dir.native() / "dest" / "f");
        EXPECT_EQ(openFile(dir.path("dest\\f"), BOTH, 0, CREATE_NEW), INVALID_HANDLE_VALUE);
        EXPECT_EQ(GetLastError(), ERROR_FILE_EXISTS);
        if (c.targetContents) {
            EXPECT_EQ(readFile(dir.native() / "target"), c.targetContents);
        } else {
            // The link itself lies in dest; this looks at the place it points to, where a call
            // that followed the link would have created a file.
            EXPECT_FALSE(std::filesystem::exists(dir.native() / "target"));
        }
    }
}

TEST(CreateFile, MissingFoldersAndFolders) {
    TempDir dir;
    // CREATE_ALWAYS creates a file but not its folder. A missing folder on the way is
    // ERROR_PATH_NOT_FOUND, whatever the disposition; a missing last name is ERROR_FILE_NOT_FOUND.
    EXPECT_EQ(openFile(dir.path("no\\f"), BOTH, 0, CREATE_ALWAYS), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
    EXPECT_EQ(openFile(dir.path("no\\f"), READ, 0), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);

    EXPECT_EQ(openFile(dir.path(), READ, 0), INVALID_HANDLE_VALUE)
        << "a folder needs backup semantics";
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    // FILE_FLAG_BACKUP_SEMANTICS is what makes CreateFile accept a folder, here even for write
    // access.
    HANDLE folder = openFile(dir.path(), WRITE, 0, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS);
    EXPECT_NE(folder, INVALID_HANDLE_VALUE);
    CloseHandle(folder);
}

// The check runs both ways: the first handle's share mode must allow the second's access, and the
// second's share mode must allow the access the first already has. Either side alone can refuse
// the open.
TEST(CreateFile, SharingBetweenTwoHandlesOfOneFile) {
    struct Open {
        DWORD access;
        DWORD share;
    };
    struct Case {
        Open first;
        Open second;
        bool allowed;
    };
    // In the fifth case the first handle shares everything, so the second may read and write, but
    // the second shares only writing while the first reads: refused. In the second case it is the
    // first handle that refuses, as it shares reading only and the other wants to write.
    const Case cases[] = {
        {{READ, FILE_SHARE_READ}, {READ, FILE_SHARE_READ}, true},
        {{READ, FILE_SHARE_READ}, {WRITE, SHARE_ALL}, false},
        {{READ, FILE_SHARE_READ}, {READ, 0}, false},
        {{READ, SHARE_ALL}, {BOTH, FILE_SHARE_READ}, true},
        {{READ, SHARE_ALL}, {BOTH, FILE_SHARE_WRITE}, false},
        {{WRITE, FILE_SHARE_WRITE}, {READ, SHARE_ALL}, false},
        {{WRITE, SHARE_ALL}, {WRITE, SHARE_ALL}, true},
        {{BOTH, 0}, {READ, SHARE_ALL}, false},
        {{BOTH, 0}, {WRITE, SHARE_ALL}, false},
        // Opens without data access take part in no sharing check.
        {{0, 0}, {BOTH, 0}, true},
        {{BOTH, 0}, {0, SHARE_ALL}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << std::hex << c.first.access << "/" << c.first.share
                                          << " then " << c.second.access << "/" << c.second.share);
        TempDir dir;
        writeFile(dir.native() / "f", "data");
        // The first handle stays open until the second open has been judged; closed earlier, it
        // would take no part in the check.
        HANDLE first = openFile(dir.path("f"), c.first.access, c.first.share);
        ASSERT_NE(first, INVALID_HANDLE_VALUE);
        HANDLE second = openFile(dir.path("f"), c.second.access, c.second.share);
        EXPECT_EQ(second != INVALID_HANDLE_VALUE, c.allowed);
        if (second == INVALID_HANDLE_VALUE) {
            EXPECT_EQ(GetLastError(), ERROR_SHARING_VIOLATION);
        } else {
            CloseHandle(second);
        }
        CloseHandle(first);
    }
}

// CREATE_ALWAYS empties an existing file, so the sharing check has to come before the truncation.
// If the order were reversed, the call would still fail but "data" would be gone.
TEST(CreateFile, ARefusedCreateLeavesTheFileAlone) {
    TempDir dir;
    writeFile(dir.native() / "f", "data");
    HANDLE reader = openFile(dir.path("f"), READ, FILE_SHARE_READ);
    ASSERT_NE(reader, INVALID_HANDLE_VALUE);
    EXPECT_EQ(openFile(dir.path("f"), BOTH, 0, CREATE_ALWAYS), INVALID_HANDLE_VALUE);
    CloseHandle(reader);
    EXPECT_EQ(readFile(dir.native() / "f"), "data");
}

TEST(DeleteFile, OpenHandlesMustShareDeletion) {
    TempDir dir;
    writeFile(dir.native() / "f", "data");
    HANDLE holder = openFile(dir.path("f"), READ, FILE_SHARE_READ);
    // The holder only reads, yet it blocks the deletion, because its share mode lacks
    // FILE_SHARE_DELETE. What counts is the sharing, not the access.
    EXPECT_FALSE(DeleteFileA(dir.path("f").c_str()));
    EXPECT_EQ(GetLastError(), ERROR_SHARING_VIOLATION);
    CloseHandle(holder);

    holder = openFile(dir.path("f"), READ, FILE_SHARE_READ | FILE_SHARE_DELETE);
    // The deletion succeeds while the holder is still open. The name is looked up only after
    // CloseHandle, since Windows may keep it until the last handle is closed.
    EXPECT_TRUE(DeleteFileA(dir.path("f").c_str()));
    CloseHandle(holder);
    EXPECT_FALSE(std::filesystem::exists(dir.native() / "f"));

    EXPECT_FALSE(DeleteFileA(dir.path("f").c_str()));
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
    EXPECT_FALSE(DeleteFileA(dir.path().c_str())) << "folders are not files";
}

// The cases share one handle and run in order: each distance from FILE_CURRENT starts where the
// case before left the pointer, so a case cannot be moved or removed without checking those after
// it.
TEST(FilePointer, ThirtyTwoBitDistancesNeverGoBelowZero) {
    TempDir dir;
    writeFile(dir.native() / "f", "0123456789");
    HANDLE file = openFile(dir.path("f"), READ, 0);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    struct Case {
        LONG distance;
        DWORD method;
        DWORD result;  // INVALID_SET_FILE_POINTER: refused, position unchanged
        DWORD positionAfter;
    };
    // The file has 10 bytes. The pointer goes to 5, back 2 to 3, to the end at 10, then to 15, as
    // positions beyond the end are allowed. From there -16 would give -1 and is refused, while -10
    // from the end gives exactly 0. LONG(0x80000000) is negative, so the largest distance from the
    // start is 0x7FFFFFFF.
    const Case cases[] = {
        {5, FILE_BEGIN, 5, 5},
        {-2, FILE_CURRENT, 3, 3},
        {0, FILE_END, 10, 10},
        {5, FILE_END, 15, 15},
        {-1, FILE_BEGIN, INVALID_SET_FILE_POINTER, 15},
        {-16, FILE_CURRENT, INVALID_SET_FILE_POINTER, 15},
        {-10, FILE_END, 0, 0},
        {0x7FFFFFFF, FILE_BEGIN, 0x7FFFFFFF, 0x7FFFFFFF},
        {LONG(0x80000000), FILE_BEGIN, INVALID_SET_FILE_POINTER, 0x7FFFFFFF},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.distance << " from " << c.method);
        EXPECT_EQ(SetFilePointer(file, c.distance, nullptr, c.method), c.result);
        if (c.result == INVALID_SET_FILE_POINTER) {
            EXPECT_EQ(GetLastError(), ERROR_NEGATIVE_SEEK);
        }
        // Moving by 0 from the current position reports the pointer without changing it, which
        // shows that a refused move left it alone.
        EXPECT_EQ(SetFilePointer(file, 0, nullptr, FILE_CURRENT), c.positionAfter);
    }
    CloseHandle(file);
    EXPECT_EQ(SetFilePointer(file, 0, nullptr, FILE_CURRENT), INVALID_SET_FILE_POINTER)
        << "a closed handle has no position";
}

TEST(FilePointer, AHighPartMakesSixtyFourBitDistances) {
    TempDir dir;
    writeFile(dir.native() / "f", "0123456789");
    HANDLE file = openFile(dir.path("f"), READ, 0);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    // The high part goes in and comes out through the same variable: the call reads the upper 32
    // bits of the distance from it and stores those of the new position, so it is set anew before
    // each different distance.
    LONG high = 0;
    // Position 0xFFFFFFFF is a valid answer; only the last error tells it from a failure.
    SetLastError(ERROR_GEN_FAILURE);
    // With a high part the low one counts as unsigned: 0 and 0xFFFFFFFF make 4294967295, not -1.
    // The answer equals INVALID_SET_FILE_POINTER, so the error planted above must have been
    // replaced by NO_ERROR.
    EXPECT_EQ(SetFilePointer(file, LONG(0xFFFFFFFF), &high, FILE_BEGIN), 0xFFFFFFFFu);
    EXPECT_EQ(high, 0);
    EXPECT_EQ(GetLastError(), NO_ERROR);
    high = 1;
    // High 1 and low 3 make 2^32 + 3 = 4294967299; the result carries the low half and the
    // variable the high half.
    EXPECT_EQ(SetFilePointer(file, 3, &high, FILE_BEGIN), 3u);
    EXPECT_EQ(high, 1);
    high = -1;
    // Both halves at -1 form the 64-bit distance -1, which from the start of the file lies below
    // zero. Here the same return value is a real failure, and the last error says so.
    EXPECT_EQ(SetFilePointer(file, -1, &high, FILE_BEGIN), INVALID_SET_FILE_POINTER);
    EXPECT_EQ(GetLastError(), ERROR_NEGATIVE_SEEK);
    CloseHandle(file);
}

TEST(ReadWrite, HandlesOnlyDoWhatTheirAccessAllows) {
    TempDir dir;
    writeFile(dir.native() / "f", "0123456789");
    char buffer[4];
    DWORD done = 99;

    HANDLE reader = openFile(dir.path("f"), READ, SHARE_ALL);
    EXPECT_FALSE(WriteFile(reader, "ab", 2, &done, nullptr));
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    // Setting the end of a file changes it, so it needs write access just as WriteFile does.
    EXPECT_FALSE(SetEndOfFile(reader));
    // The refused calls leave the handle usable: the read still gets its four bytes.
    EXPECT_TRUE(ReadFile(reader, buffer, 4, &done, nullptr));
    EXPECT_EQ(done, 4u);
    CloseHandle(reader);

    HANDLE writer = openFile(dir.path("f"), WRITE, SHARE_ALL);
    EXPECT_FALSE(ReadFile(writer, buffer, 4, &done, nullptr));
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    // SetEndOfFile cuts at the pointer, so the pointer is set first. It then stays at 6, the new
    // end, and the write appends: "0123456789" becomes "012345" and then "012345ab".
    EXPECT_EQ(SetFilePointer(writer, 6, nullptr, FILE_BEGIN), 6u);
    EXPECT_TRUE(SetEndOfFile(writer));
    EXPECT_EQ(GetFileSize(writer, nullptr), 6u);
    EXPECT_TRUE(WriteFile(writer, "ab", 2, &done, nullptr));
    EXPECT_EQ(done, 2u);
    CloseHandle(writer);
    EXPECT_EQ(readFile(dir.native() / "f"), "012345ab");

    EXPECT_FALSE(CloseHandle(writer)) << "closed once only";
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
}

TEST(ReadWrite, ReadingAtTheEndGivesZeroBytes) {
    TempDir dir;
    writeFile(dir.native() / "f", "abc");
    HANDLE file = openFile(dir.path("f"), READ, 0);
    char buffer[8];
    // A start value that no read here can give, so the first count must come from the call; the
    // second read then has to replace 3 with 0.
    DWORD done = 99;
    EXPECT_TRUE(ReadFile(file, buffer, 8, &done, nullptr));
    EXPECT_EQ(done, 3u);
    // The end of the file is no failure: the call returns TRUE with a count of 0. A reading loop
    // has to stop on the count, not on the result.
    EXPECT_TRUE(ReadFile(file, buffer, 8, &done, nullptr));
    EXPECT_EQ(done, 0u);
    CloseHandle(file);
}

TEST(Folders, CreateDirectoryNeedsItsParentAndAFreeName) {
    TempDir dir;
    EXPECT_TRUE(CreateDirectoryA(dir.path("a").c_str(), nullptr));
    EXPECT_FALSE(CreateDirectoryA(dir.path("a").c_str(), nullptr));
    EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
    // Only the last folder of a path is created. As x does not exist, y has no parent to go into,
    // and x is not made on the way.
    EXPECT_FALSE(CreateDirectoryA(dir.path("x\\y").c_str(), nullptr));
    EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
    // Compared as a whole, not as a mask: a new folder is to have the directory bit and no other.
    EXPECT_EQ(GetFileAttributesA(dir.path("a").c_str()), DWORD(FILE_ATTRIBUTE_DIRECTORY));
    EXPECT_EQ(GetFileAttributesA(dir.path("missing").c_str()), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
}

TEST(FullPathName, AnswersWithBackslashesInTheCallersBuffer) {
    // Relative names are completed from the current folder, so the expected answers are built from
    // it in the system's own notation.
    const std::string current = testsupport::systemPath(std::filesystem::current_path());
    char buffer[MAX_PATH];
    LPSTR filePart = nullptr;

    // The path is worked out as text: "sub" need not exist for ".." to cancel it, and neither need
    // name.txt.
    DWORD length = GetFullPathNameA("sub\\..\\name.txt", MAX_PATH, buffer, &filePart);
    EXPECT_EQ(std::string(buffer), current + "\\name.txt");
    // The 9 are the backslash and the eight characters of "name.txt"; on success the terminator is
    // not counted.
    EXPECT_EQ(length, current.size() + 9);
    // The file part points into the caller's buffer, at the text after the last backslash, so the
    // next call on that buffer overwrites it.
    ASSERT_NE(filePart, nullptr);
    EXPECT_EQ(std::string(filePart), "name.txt");

    length = GetFullPathNameA(".", MAX_PATH, buffer, &filePart);
    EXPECT_EQ(std::string(buffer), current);

    TempDir dir;
    length = GetFullPathNameA((dir.path("folder") + "\\").c_str(), MAX_PATH, buffer, &filePart);
    EXPECT_EQ(std::string(buffer), dir.path("folder") + "\\");
    EXPECT_EQ(filePart, nullptr) << "a path ending in a backslash has no file part";

    // Too small a buffer: the answer is the size needed, terminator included.
    char small[4];
    // One more than the length returned on success for the same name, since the terminator now
    // counts. A caller recognises a short buffer by an answer larger than the size it passed.
    EXPECT_EQ(GetFullPathNameA("name.txt", sizeof small, small, &filePart), current.size() + 10);
}

#ifndef _WIN32
// The stand-in's stand-in for a folder without write permission, which POSIX cannot show to
// root: nothing below it can be created, written or deleted, but it can still be read.
TEST(StandInFaults, AFolderDeniedForWritingCanOnlyBeRead) {
    TempDir dir;
    writeFile(dir.native() / "old", "data");
    // The denial stays in force until clearFaults(), so "old" is written first. The checks up to
    // there are EXPECTs, which do not leave the test early and so cannot skip the clearing.
    standin::denyWritesUnder(dir.path());
    EXPECT_EQ(openFile(dir.path("new"), BOTH, 0, CREATE_ALWAYS), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    EXPECT_EQ(openFile(dir.path("old"), WRITE, 0), INVALID_HANDLE_VALUE);
    EXPECT_FALSE(CreateDirectoryA(dir.path("sub").c_str(), nullptr));
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    EXPECT_FALSE(DeleteFileA(dir.path("old").c_str()));
    HANDLE reader = openFile(dir.path("old"), READ, FILE_SHARE_READ);
    EXPECT_NE(reader, INVALID_HANDLE_VALUE);
    CloseHandle(reader);
    standin::clearFaults();
    // The same call that was refused above succeeds now, so the denial was the cause and
    // clearFaults() has lifted it for the tests that follow.
    EXPECT_TRUE(CreateDirectoryA(dir.path("sub").c_str(), nullptr));
}
#endif

}  // namespace
