// A test-only program for the run-after command: writes its current folder into cwd.txt and
// then its own command line into ran.txt beside itself, both as UTF-8, so a test can see that
// it was started, which copy, in which folder, and with what, whatever letters they hold.
#include <cstdio>
#include <string>

#include "platform/utf.h"
#include "platform/win32.h"

namespace {

bool writeUtf8(const std::wstring& path, const wchar_t* text) {
    std::FILE* file = _wfopen(path.c_str(), L"wb");
    if (file == nullptr) return false;
    std::fputs(utf::fromTerminatedUtf16(text).c_str(), file);
    return std::fclose(file) == 0;
}

}  // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    wchar_t path[MAX_PATH];
    DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring folder(path, length);
    folder.erase(folder.find_last_of(L'\\') + 1);
    wchar_t current[MAX_PATH] = L"";
    GetCurrentDirectoryW(MAX_PATH, current);
    if (!writeUtf8(folder + L"cwd.txt", current)) return 1;
    // Written under another name first, so a test never reads a half-written answer.
    const std::wstring partial = folder + L"ran.tmp";
    if (!writeUtf8(partial, GetCommandLineW())) return 1;
    return MoveFileW(partial.c_str(), (folder + L"ran.txt").c_str()) ? 0 : 1;
}
