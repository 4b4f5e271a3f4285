// File-name calls with the path length checked first (see file_name_calls.h).
#include "io/file_name_calls.h"

#include "io/path.h"

namespace io {
namespace filenamecalls {

namespace {

// What the system answers for a name beyond its limit.
void refuseLength() { SetLastError(ERROR_FILENAME_EXCED_RANGE); }

}  // namespace

bool fits(const std::string& path) { return path.size() <= Path::MAX_OUTPUT_PATH; }

DWORD getFileAttributes(const std::string& path) {
    if (!fits(path)) {
        refuseLength();
        return INVALID_FILE_ATTRIBUTES;
    }
    return GetFileAttributesA(path.c_str());
}

HANDLE createFile(const std::string& path, DWORD access, DWORD share, DWORD disposition,
                  DWORD flags) {
    if (!fits(path)) {
        refuseLength();
        return INVALID_HANDLE_VALUE;
    }
    return CreateFileA(path.c_str(), access, share, nullptr, disposition, flags, nullptr);
}

BOOL deleteFile(const std::string& path) {
    if (!fits(path)) {
        refuseLength();
        return FALSE;
    }
    return DeleteFileA(path.c_str());
}

BOOL createDirectory(const std::string& path) {
    if (!fits(path)) {
        refuseLength();
        return FALSE;
    }
    return CreateDirectoryA(path.c_str(), nullptr);
}

BOOL removeDirectory(const std::string& path) {
    if (!fits(path)) {
        refuseLength();
        return FALSE;
    }
    return RemoveDirectoryA(path.c_str());
}

bool listFolder(const std::string& path, std::vector<FolderEntry>& entries) {
    const std::string pattern = path + "\\*";
    if (!fits(pattern)) {
        refuseLength();
        return false;
    }
    WIN32_FIND_DATAA found;
    HANDLE listing = FindFirstFileA(pattern.c_str(), &found);
    if (listing == INVALID_HANDLE_VALUE) return false;
    do {
        const std::string name = found.cFileName;
        if (name == "." || name == "..") continue;
        entries.push_back(FolderEntry{name, (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0});
    } while (FindNextFileA(listing, &found));
    const DWORD ended = GetLastError();
    FindClose(listing);
    SetLastError(ended);
    return ended == ERROR_NO_MORE_FILES;
}

DWORD getFullPathName(const std::string& path, DWORD bufferSize, char* buffer) {
    if (!fits(path)) {
        refuseLength();
        return 0;
    }
    LPSTR filePart = nullptr;
    return GetFullPathNameA(path.c_str(), bufferSize, buffer, &filePart);
}

}  // namespace filenamecalls
}  // namespace io
