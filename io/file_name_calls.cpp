// The path seam (see file_name_calls.h): UTF-8 names in, wide calls, UTF-8 names out.
#include "io/file_name_calls.h"

#include "io/path.h"
#include "io/system_text.h"

namespace io {
namespace filenamecalls {

namespace {

using systemtext::WideString;

// The wide form of a name the calls can take; false, with the last error a failed call
// would give, for one they cannot.
bool callable(const std::string& path, WideString& wide) {
    if (!systemtext::toWide(path, wide)) {
        SetLastError(ERROR_INVALID_NAME);
        return false;
    }
    if (wide.size() > Path::MAX_OUTPUT_PATH) {
        SetLastError(ERROR_FILENAME_EXCED_RANGE);
        return false;
    }
    return true;
}

// Any length, for io::Entry; still refused when it is no UTF-8.
bool convertible(const std::string& path, WideString& wide) {
    if (systemtext::toWide(path, wide)) return true;
    SetLastError(ERROR_INVALID_NAME);
    return false;
}

// The text a query wrote into a buffer of Path::MAX_PATH_LENGTH units, or nothing when it
// failed (0) or did not fit (the size it would need, or a cut answer of the whole buffer).
std::optional<std::string> answer(DWORD length, const WCHAR* buffer) {
    if (length == 0 || length >= Path::MAX_PATH_LENGTH) return std::nullopt;
    return systemtext::fromWide(buffer, length);
}

}  // namespace

bool fits(const std::string& path) { return systemtext::wideLength(path) <= Path::MAX_OUTPUT_PATH; }

DWORD getFileAttributes(const std::string& path) {
    WideString wide;
    if (!callable(path, wide)) return INVALID_FILE_ATTRIBUTES;
    return GetFileAttributesW(wide.c_str());
}

HANDLE createFile(const std::string& path, DWORD access, DWORD share, DWORD disposition,
                  DWORD flags) {
    WideString wide;
    if (!callable(path, wide)) return INVALID_HANDLE_VALUE;
    return CreateFileW(wide.c_str(), access, share, nullptr, disposition, flags, nullptr);
}

BOOL deleteFile(const std::string& path) {
    WideString wide;
    if (!callable(path, wide)) return FALSE;
    return DeleteFileW(wide.c_str());
}

BOOL createDirectory(const std::string& path) {
    WideString wide;
    if (!callable(path, wide)) return FALSE;
    return CreateDirectoryW(wide.c_str(), nullptr);
}

std::optional<std::string> getFullPathName(const std::string& path) {
    WideString wide;
    if (!callable(path, wide)) return std::nullopt;
    WCHAR buffer[Path::MAX_PATH_LENGTH];
    LPWSTR filePart = nullptr;
    return answer(GetFullPathNameW(wide.c_str(), Path::MAX_PATH_LENGTH, buffer, &filePart), buffer);
}

std::optional<std::string> moduleFileName() {
    WCHAR buffer[Path::MAX_PATH_LENGTH];
    return answer(GetModuleFileNameW(nullptr, buffer, Path::MAX_PATH_LENGTH), buffer);
}

std::optional<std::string> currentDirectory() {
    WCHAR buffer[Path::MAX_PATH_LENGTH];
    return answer(GetCurrentDirectoryW(Path::MAX_PATH_LENGTH, buffer), buffer);
}

std::optional<std::string> windowsDirectory() {
    WCHAR buffer[Path::MAX_PATH_LENGTH];
    return answer(GetWindowsDirectoryW(buffer, Path::MAX_PATH_LENGTH), buffer);
}

std::optional<std::string> systemDirectory() {
    WCHAR buffer[Path::MAX_PATH_LENGTH];
    return answer(GetSystemDirectoryW(buffer, Path::MAX_PATH_LENGTH), buffer);
}

std::optional<std::string> temporaryDirectory() {
    WCHAR buffer[Path::MAX_PATH_LENGTH];
    return answer(GetTempPathW(Path::MAX_PATH_LENGTH, buffer), buffer);
}

HMODULE loadLibrary(const std::string& path) {
    WideString wide;
    if (!callable(path, wide)) return nullptr;
    return LoadLibraryW(wide.c_str());
}

HANDLE startProgram(const std::string& program, const std::string& commandLine,
                    const std::string& folder) {
    WideString wideProgram, wideFolder, line;
    if (!callable(program, wideProgram) || !callable(folder, wideFolder) ||
        !convertible(commandLine, line))
        return nullptr;
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESHOWWINDOW;
    startup.wShowWindow = SW_SHOWNORMAL;
    PROCESS_INFORMATION started{};
    // CreateProcessW may write into the command line it is given: line is its own copy.
    if (!CreateProcessW(wideProgram.c_str(), &line[0], nullptr, nullptr, FALSE, 0, nullptr,
                        wideFolder.c_str(), &startup, &started))
        return nullptr;
    if (started.hThread != nullptr) CloseHandle(started.hThread);
    return started.hProcess;
}

std::optional<std::string> expandEnvironmentStrings(const std::string& text) {
    WideString wide;
    if (!convertible(text, wide)) return std::nullopt;
    const DWORD needed = ExpandEnvironmentStringsW(wide.c_str(), nullptr, 0);
    if (needed == 0) return std::nullopt;
    WideString expanded(needed, 0);
    const DWORD length = ExpandEnvironmentStringsW(wide.c_str(), &expanded[0], needed);
    if (length == 0 || length > needed) return std::nullopt;
    return systemtext::fromWide(expanded.data(), length - 1);
}

DWORD attributesOf(const std::string& path) {
    WideString wide;
    if (!convertible(path, wide)) return INVALID_FILE_ATTRIBUTES;
    return GetFileAttributesW(wide.c_str());
}

BOOL setAttributesOf(const std::string& path, DWORD attributes) {
    WideString wide;
    if (!convertible(path, wide)) return FALSE;
    return SetFileAttributesW(wide.c_str(), attributes);
}

// Exclusively, folders too (FILE_FLAG_BACKUP_SEMANTICS opens a folder's handle).
HANDLE openForTimes(const std::string& path, DWORD access) {
    WideString wide;
    if (!convertible(path, wide)) return INVALID_HANDLE_VALUE;
    return CreateFileW(wide.c_str(), access, 0, nullptr, OPEN_EXISTING,
                       FILE_FLAG_BACKUP_SEMANTICS, nullptr);
}

bool runtimeTimes(const std::string& path, platform::RuntimeFileTimes& times) {
    WideString wide;
    return convertible(path, wide) && platform::runtimeStat(wide.c_str(), times);
}

bool setRuntimeTimes(const std::string& path, int64_t accessTime, int64_t modificationTime) {
    WideString wide;
    return convertible(path, wide) && platform::runtimeUtime(wide.c_str(), accessTime, modificationTime);
}

BOOL removeDirectory(const std::string& path) {
    WideString wide;
    if (!callable(path, wide)) return FALSE;
    return RemoveDirectoryW(wide.c_str());
}

bool listFolder(const std::string& path, std::vector<FolderEntry>& entries) {
    WideString pattern;
    if (!callable(path + "\\*", pattern)) return false;
    WIN32_FIND_DATAW found;
    HANDLE listing = FindFirstFileW(pattern.c_str(), &found);
    if (listing == INVALID_HANDLE_VALUE) return false;
    do {
        std::size_t length = 0;
        while (length < MAX_PATH && found.cFileName[length] != 0) ++length;
        const std::string name = systemtext::fromWide(found.cFileName, length);
        if (name == "." || name == "..") continue;
        entries.push_back(FolderEntry{name, (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0});
    } while (FindNextFileW(listing, &found));
    const DWORD ended = GetLastError();
    FindClose(listing);
    SetLastError(ended);
    return ended == ERROR_NO_MORE_FILES;
}

}  // namespace filenamecalls
}  // namespace io
