// What Wine itself asks per extracted file: creates COUNT files of 4,000 bytes in folders of 100
// with the calls the stub makes for each (CreateFileW with CREATE_NEW, WriteFile, SetFileTime,
// CloseHandle), so the stub's time per file under Wine can be set against the system's own.
// Usage: wine_file_floor.exe FOLDER COUNT
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <vector>

int wmain(int argc, wchar_t** argv) {
    if (argc != 3) {
        std::fputs("usage: wine_file_floor.exe FOLDER COUNT\n", stderr);
        return 2;
    }
    const int count = std::wcstol(argv[2], nullptr, 10);
    const std::vector<char> data(4000, 'x');
    const FILETIME time{0x12345678, 0x01d00000};
    if (!CreateDirectoryW(argv[1], nullptr)) return 1;
    wchar_t path[1024];
    for (int i = 0; i < count; ++i) {
        if (i % 100 == 0) {
            std::swprintf(path, 1024, L"%ls\\d%05d", argv[1], i / 100);
            if (!CreateDirectoryW(path, nullptr)) return 1;
        }
        std::swprintf(path, 1024, L"%ls\\d%05d\\f%07d.txt", argv[1], i / 100, i);
        const HANDLE file = CreateFileW(path, GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                        FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file == INVALID_HANDLE_VALUE) return 1;
        DWORD written = 0;
        const BOOL ok =
            WriteFile(file, data.data(), static_cast<DWORD>(data.size()), &written, nullptr) &&
            SetFileTime(file, nullptr, nullptr, &time);
        CloseHandle(file);
        if (!ok) return 1;
    }
    return 0;
}
