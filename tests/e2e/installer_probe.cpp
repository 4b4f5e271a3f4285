// A test-only installer for the installer job: notes its current folder, its command line and
// its arguments as the C run time splits them into the file that ZIPSFX_PROBE_RECORD names
// (one per line), writes the file ZIPSFX_PROBE_LEAVE names, if set, into its current folder
// and the one ZIPSFX_PROBE_OUTSIDE names wherever that is, and exits with the code that
// ZIPSFX_PROBE_EXIT holds (0 without it). With ZIPSFX_PROBE_SWAP ("name|target") it first
// replaces the file or folder `name` of its current folder by a symbolic link to `target`, as
// a hostile program would while the installer runs: a Unix link, made from the Linux side of
// Wine, which Wine's programs see as the file or folder it points to. A test sets these in its
// own environment, which the self-extractor hands on. With ZIPSFX_PROBE_CHILD it starts a
// copy of itself that writes the file named there three seconds later, and does not wait for
// it; with ZIPSFX_PROBE_EXIT_FILE its exit code is the number in that file of its current
// folder instead.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/win32.h"

namespace {

std::string variable(const char* name) {
    char value[MAX_PATH * 2] = "";
    const DWORD length = GetEnvironmentVariableA(name, value, sizeof value);
    return length > 0 && length < sizeof value ? std::string(value, length) : std::string();
}

bool writeFile(const std::string& path, const std::string& text) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) return false;
    std::fputs(text.c_str(), file);
    return std::fclose(file) == 0;
}

// The Unix name Wine gives a Windows path; empty outside Wine.
std::string unixName(const std::string& path) {
    typedef char*(CDECL * ToUnix)(LPCWSTR);
    const auto toUnix = reinterpret_cast<ToUnix>(reinterpret_cast<void (*)()>(
        GetProcAddress(GetModuleHandleA("kernel32.dll"), "wine_get_unix_file_name")));
    wchar_t wide[MAX_PATH * 2];
    if (toUnix == nullptr ||
        MultiByteToWideChar(CP_ACP, 0, path.c_str(), -1, wide, MAX_PATH * 2) == 0)
        return std::string();
    const char* name = toUnix(wide);
    return name != nullptr ? std::string(name) : std::string();
}

// Deletes `path` (a folder with the files in it) and makes it a Unix link to `target`.
bool swapForLink(const std::string& path, const std::string& target) {
    const DWORD attributes = GetFileAttributesA(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return false;
    if (attributes & FILE_ATTRIBUTE_DIRECTORY) {
        WIN32_FIND_DATAA found;
        HANDLE listing = FindFirstFileA((path + "\\*").c_str(), &found);
        if (listing != INVALID_HANDLE_VALUE) {
            do {
                if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
                    DeleteFileA((path + "\\" + found.cFileName).c_str());
            } while (FindNextFileA(listing, &found));
            FindClose(listing);
        }
        if (!RemoveDirectoryA(path.c_str())) return false;
    } else if (!DeleteFileA(path.c_str())) {
        return false;
    }
    const std::string from = unixName(target);
    const std::string to = unixName(path);
    if (from.empty() || to.empty()) return false;
    // Wine starts a Unix program named by its Windows path.
    std::string command = "Z:\\bin\\ln -s \"" + from + "\" \"" + to + "\"";
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (!CreateProcessA(nullptr, &command[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                        &startup, &process))
        return false;
    CloseHandle(process.hProcess);
    CloseHandle(process.hThread);
    // Wine's handle of a Unix process is signalled when it starts, not when it ends.
    for (int i = 0; i < 300; ++i) {
        if (GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES) return true;
        Sleep(100);
    }
    return false;
}

// The child of ZIPSFX_PROBE_CHILD: waits a moment, then writes the file it names.
int runAsChild() {
    Sleep(3000);
    return writeFile(variable("ZIPSFX_PROBE_CHILD"), "the child ended") ? 0 : 94;
}

// Starts this program again as its own child, not waited for.
bool startChild() {
    char self[MAX_PATH] = "";
    if (GetModuleFileNameA(nullptr, self, MAX_PATH) == 0) return false;
    std::string command = "\"" + std::string(self) + "\" --child";
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (!CreateProcessA(self, &command[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                        &process))
        return false;
    CloseHandle(process.hProcess);
    CloseHandle(process.hThread);
    return true;
}

}  // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    if (__argc == 2 && std::string(__argv[1]) == "--child") return runAsChild();
    char current[MAX_PATH] = "";
    GetCurrentDirectoryA(MAX_PATH, current);
    const std::string swap = variable("ZIPSFX_PROBE_SWAP");
    const std::size_t bar = swap.find('|');
    if (bar != std::string::npos &&
        !swapForLink(std::string(current) + "\\" + swap.substr(0, bar), swap.substr(bar + 1)))
        return 93;
    std::string record = std::string(current) + "\n" + GetCommandLineA() + "\n";
    for (int i = 1; i < __argc; ++i) record += std::string(__argv[i]) + "\n";
    const std::string recordPath = variable("ZIPSFX_PROBE_RECORD");
    if (!recordPath.empty()) {
        // Written under another name first, so a test never reads a half-written record.
        const std::string partial = recordPath + ".tmp";
        if (!writeFile(partial, record) ||
            !MoveFileExA(partial.c_str(), recordPath.c_str(), MOVEFILE_REPLACE_EXISTING))
            return 90;
    }
    const std::string leave = variable("ZIPSFX_PROBE_LEAVE");
    if (!leave.empty() && !writeFile(std::string(current) + "\\" + leave, "left by the installer"))
        return 91;
    const std::string outside = variable("ZIPSFX_PROBE_OUTSIDE");
    if (!outside.empty() && !writeFile(outside, "made by the installer")) return 92;
    if (!variable("ZIPSFX_PROBE_CHILD").empty() && !startChild()) return 95;
    const std::string exitFile = variable("ZIPSFX_PROBE_EXIT_FILE");
    if (!exitFile.empty()) {
        std::FILE* file = std::fopen((std::string(current) + "\\" + exitFile).c_str(), "rb");
        if (file == nullptr) return 96;
        char text[16] = "";
        const std::size_t length = std::fread(text, 1, sizeof text - 1, file);
        std::fclose(file);
        text[length] = 0;
        return std::atoi(text);
    }
    return std::atoi(variable("ZIPSFX_PROBE_EXIT").c_str());
}
