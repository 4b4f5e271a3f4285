// The host stand-in's module, resource, mapping and process calls, as the shell relies on them:
// folder queries with the Win32 buffer rules, resources found without regard to case, mappings
// that refuse an empty file as Windows does, and CreateProcessA's program, command line and
// current folder.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "platform/posix/resource_table.h"
#include "platform/win32.h"
#include "tests/support/test_support.h"

namespace {

TEST(StandInFolders, QueriesAnswerTheLengthOrTheSizeNeeded) {
    setenv("TMPDIR", "/var/tmp/x", 1);
    char buffer[MAX_PATH];
    EXPECT_EQ(GetTempPathA(MAX_PATH, buffer), 11u);
    EXPECT_STREQ(buffer, "\\var\\tmp\\x\\");
    // Too small: the size needed, terminator included, and nothing written.
    char small[4] = "abc";
    EXPECT_EQ(GetTempPathA(sizeof small, small), 12u);
    EXPECT_STREQ(small, "abc");
    unsetenv("TMPDIR");

    unsetenv("WINDIR");
    EXPECT_EQ(GetWindowsDirectoryA(buffer, MAX_PATH), 0u);
    setenv("WINDIR", "/win", 1);
    // The system folder is derived from WINDIR: 4 characters of "\win" and 9 of "\system32" make
    // 13, without the NUL.
    EXPECT_EQ(GetSystemDirectoryA(buffer, MAX_PATH), 13u);
    EXPECT_STREQ(buffer, "\\win\\system32");
    unsetenv("WINDIR");
}

TEST(StandInModule, OwnFileNameIsCutToTheBufferAsWindowsDoes) {
    char whole[MAX_PATH];
    const DWORD length = GetModuleFileNameA(nullptr, whole, MAX_PATH);
    // More than four characters are needed, so that the five-byte buffer below really cuts the
    // name.
    ASSERT_GT(length, 4u);
    EXPECT_EQ(whole[0], '\\');
    char cut[5];
    // Four characters and the NUL fill the buffer, and the answer is the buffer's size, not the
    // length written.
    EXPECT_EQ(GetModuleFileNameA(nullptr, cut, sizeof cut), 5u);
    EXPECT_EQ(std::string(cut), std::string(whole, 4));
    EXPECT_EQ(LoadLibraryA("shell32.dll"), nullptr);
}

TEST(StandInResources, NamesIgnoreCaseAndTypesMustMatch) {
    standin::clearResources();
    // The explicit length 3 keeps the NUL inside the data; built from the literal alone, the
    // string would end after "a". The size and bytes compared below show that resources are not
    // treated as terminated text.
    standin::setResource(RT_RCDATA, "Run", std::string("a\0b", 3));
    HRSRC found = FindResourceA(GetModuleHandleA(nullptr), "RUN", RT_RCDATA);
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(SizeofResource(nullptr, found), 3u);
    EXPECT_EQ(std::string(static_cast<const char*>(LockResource(LoadResource(nullptr, found))), 3),
              std::string("a\0b", 3));
    // The name matches when case is ignored, but it was stored under another type.
    EXPECT_EQ(FindResourceA(nullptr, "run", RT_DIALOG), nullptr);
    EXPECT_EQ(FindResourceA(nullptr, "DESTINATION", RT_RCDATA), nullptr);
    // The table outlives the test, so it is emptied for the tests that follow, and the next line
    // checks that it is.
    standin::clearResources();
    EXPECT_EQ(FindResourceA(nullptr, "RUN", RT_RCDATA), nullptr);
}

TEST(StandInMapping, ReadOnlyViewsFromTheStartAndEmptyFileRefused) {
    testsupport::TempDir dir;
    testsupport::writeFile(dir.native() / "full", "mapped bytes");
    testsupport::writeFile(dir.native() / "empty", "");
    HANDLE full = CreateFileA(dir.path("full").c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    HANDLE mapping = CreateFileMappingA(full, nullptr, PAGE_READONLY, 0, 0, nullptr);
    ASSERT_NE(mapping, nullptr);
    const void* view = MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, 0);
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(std::string(static_cast<const char*>(view), 12), "mapped bytes");
    EXPECT_TRUE(UnmapViewOfFile(view));
    // The first call ended the view, so the same address is refused the second time.
    EXPECT_FALSE(UnmapViewOfFile(view));
    // A part from the start, and no more than the mapping holds.
    const void* part = MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, 6);
    ASSERT_NE(part, nullptr);
    EXPECT_EQ(std::string(static_cast<const char*>(part), 6), "mapped");
    EXPECT_TRUE(UnmapViewOfFile(part));
    // The file holds 12 bytes, so 13 is one more than the mapping can show.
    EXPECT_EQ(MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, 13), nullptr);
    CloseHandle(full);

    HANDLE empty = CreateFileA(dir.path("empty").c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                               OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    EXPECT_EQ(CreateFileMappingA(empty, nullptr, PAGE_READONLY, 0, 0, nullptr), nullptr);
    CloseHandle(empty);
}

// Starts `program` with `line` in `folder`, as the shell does.
BOOL start(const std::string& program, std::string line, const std::string& folder) {
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION started{};
    // The line was taken by value because the call needs a writable buffer; this copy lasts until
    // it returns.
    return CreateProcessA(program.c_str(), &line[0], nullptr, nullptr, FALSE, 0, nullptr,
                          folder.c_str(), &startup, &started);
}

TEST(StandInProcess, CreateProcessStartsTheNamedProgramInTheFolderWithTheLineSplit) {
    testsupport::TempDir dir;
    // The space in the name shows that the program's path is taken whole and not split like the
    // line.
    const std::filesystem::path script = dir.native() / "echo args.sh";
    // The script writes to args.tmp and renames it at the end, so once args.txt exists it is
    // complete and the loop below cannot read half of it.
    testsupport::writeFile(
        script,
        "#!/bin/sh\nfor a in \"$@\"; do echo \"[$a]\"; done > \"$(dirname \"$0\")/args.tmp\"\n"
        "pwd >> \"$(dirname \"$0\")/args.tmp\"\n"
        "mv \"$(dirname \"$0\")/args.tmp\" \"$(dirname \"$0\")/args.txt\"\n");
    std::filesystem::permissions(script, std::filesystem::perms::owner_all);
    std::filesystem::create_directory(dir.native() / "work");
    // The program is the application name; the line's first token is only its own name.
    const std::string line = "\"not the program\" one \"two words\"  three";
    EXPECT_TRUE(start(testsupport::systemPath(script), line, dir.path("work")));
    // The call returns without waiting for the script, so the test polls for up to 200 times 50
    // ms, ten seconds.
    for (int i = 0; i < 200 && !std::filesystem::exists(dir.native() / "args.txt"); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    // Quotes keep "two words" together, and the double space before "three" adds no empty
    // argument. The last line comes from pwd and proves the current folder.
    EXPECT_EQ(testsupport::readFile(dir.native() / "args.txt"),
              "[one]\n[two words]\n[three]\n" + (dir.native() / "work").string() + "\n");

    EXPECT_FALSE(start(dir.path("missing"), "missing", dir.path()));
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
    // The program exists here, so it is the missing folder alone that makes the start fail.
    EXPECT_FALSE(start(testsupport::systemPath(script), "x", dir.path("no such folder")));
}

}  // namespace
