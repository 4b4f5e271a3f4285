// A test-only program for the run-after command: writes its current folder into cwd.txt and
// then its own command line into ran.txt beside itself, so a test can see that it was
// started, which copy, in which folder, and with what.
#include <cstdio>
#include <string>

#include "platform/win32.h"

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    char path[MAX_PATH];
    DWORD length = GetModuleFileNameA(nullptr, path, MAX_PATH);
    std::string folder(path, length);
    folder.erase(folder.find_last_of('\\') + 1);
    char current[MAX_PATH] = "";
    GetCurrentDirectoryA(MAX_PATH, current);
    std::FILE* where = std::fopen((folder + "cwd.txt").c_str(), "wb");
    if (where == nullptr) return 1;
    std::fputs(current, where);
    std::fclose(where);
    // Written under another name first, so a test never reads a half-written answer.
    std::string partial = folder + "ran.tmp";
    std::FILE* answer = std::fopen(partial.c_str(), "wb");
    if (answer == nullptr) return 1;
    std::fputs(GetCommandLineA(), answer);
    std::fclose(answer);
    return MoveFileA(partial.c_str(), (folder + "ran.txt").c_str()) ? 0 : 1;
}
