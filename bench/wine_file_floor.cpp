// What Wine itself asks per extracted file: creates COUNT files of 4,000 bytes in folders of 100
// with the calls the stub makes for each (CreateFileW with CREATE_NEW, WriteFile, SetFileTime,
// CloseHandle), so the stub's time per file under Wine can be set against the system's own.
// With THREADS, the folders are made first and the files by that many threads, each taking the
// next file in turn: the limit of extraction on as many threads.
// Usage: wine_file_floor.exe FOLDER COUNT [THREADS]
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <vector>

namespace {

const wchar_t* folder = nullptr;
LONG count = 0;
volatile LONG next = 0;
volatile LONG failed = 0;
const std::vector<char> data(4000, 'x');

DWORD WINAPI writeFiles(LPVOID) {
    const FILETIME time{0x12345678, 0x01d00000};
    wchar_t path[1024];
    for (LONG i = InterlockedIncrement(&next) - 1; i < count; i = InterlockedIncrement(&next) - 1) {
        std::swprintf(path, 1024, L"%ls\\d%05ld\\f%07ld.txt", folder, i / 100, i);
        const HANDLE file = CreateFileW(path, GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                        FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file == INVALID_HANDLE_VALUE) {
            failed = 1;
            return 1;
        }
        DWORD written = 0;
        const BOOL ok =
            WriteFile(file, data.data(), static_cast<DWORD>(data.size()), &written, nullptr) &&
            SetFileTime(file, nullptr, nullptr, &time);
        CloseHandle(file);
        if (!ok) failed = 1;
    }
    return 0;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc != 3 && argc != 4) {
        std::fputs("usage: wine_file_floor.exe FOLDER COUNT [THREADS]\n", stderr);
        return 2;
    }
    folder = argv[1];
    count = std::wcstol(argv[2], nullptr, 10);
    const int threads = argc == 4 ? std::wcstol(argv[3], nullptr, 10) : 1;
    if (!CreateDirectoryW(folder, nullptr)) return 1;
    wchar_t path[1024];
    for (LONG i = 0; i < count; i += 100) {
        std::swprintf(path, 1024, L"%ls\\d%05ld", folder, i / 100);
        if (!CreateDirectoryW(path, nullptr)) return 1;
    }
    std::vector<HANDLE> started;
    for (int i = 1; i < threads; ++i)
        started.push_back(CreateThread(nullptr, 0, writeFiles, nullptr, 0, nullptr));
    writeFiles(nullptr);
    for (HANDLE thread : started) {
        WaitForSingleObject(thread, INFINITE);
        CloseHandle(thread);
    }
    return failed ? 1 : 0;
}
