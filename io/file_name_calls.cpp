// The path seam (see file_name_calls.h): UTF-8 names in, wide calls, UTF-8 names out.
#include "io/file_name_calls.h"

#include "io/path.h"
#include "io/system_text.h"

namespace io {
namespace filenamecalls {

namespace {

using systemtext::WideString;

// \\?\ before a full name lifts the classic limit; UNC and a backslash follow it in place of
// the two backslashes that open \\server\share. A full name that opens with \\.\ is a device.
const WCHAR LONG_PREFIX[] = {'\\', '\\', '?', '\\', 0};
const WCHAR UNC_AFTER_LONG_PREFIX[] = {'U', 'N', 'C', '\\', 0};
const WCHAR DEVICE_PREFIX[] = {'\\', '\\', '.', '\\', 0};

bool startsWith(const WideString& text, const WCHAR* start) {
    return text.compare(0, WideString(start).size(), start) == 0;
}

bool isDriveLetter(WCHAR c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// The system's full name of a path, any length (the call only rewrites the text: it takes a
// long path without the prefix); false, with the call's error, when it fails.
bool fullNameOf(const WideString& path, WideString& full) {
    const DWORD needed = GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
    if (needed == 0) return false;
    full.assign(needed, 0);
    const DWORD length = GetFullPathNameW(path.c_str(), needed, &full[0], nullptr);
    if (length == 0 || length >= needed) return false;
    full.resize(length);
    return true;
}

// The wide form of a name, in which the calls take it: as given within the classic limit,
// else its long form. False, with the last error a failed call would give, for a name that
// is no UTF-8 or holds a NUL, is longer than `limit` as given, or whose long form the calls
// cannot hold.
bool wideName(const std::string& path, WideString& wide, std::uint32_t limit) {
    // A NUL would end the name the calls see early: another name than the one asked for.
    if (path.find('\0') != std::string::npos || !systemtext::toWide(path, wide)) {
        SetLastError(ERROR_INVALID_NAME);
        return false;
    }
    if (wide.size() > limit) {
        SetLastError(ERROR_FILENAME_EXCED_RANGE);
        return false;
    }
    if (wide.size() <= Path::MAX_SHORT_PATH) return true;
    WideString full;
    if (!fullNameOf(wide, full)) return false;
    wide = longForm(full);
    if (wide.size() >= Path::MAX_LONG_PATH_LENGTH) {
        SetLastError(ERROR_FILENAME_EXCED_RANGE);
        return false;
    }
    return true;
}

// Within the limit of output paths.
bool callable(const std::string& path, WideString& wide) {
    return wideName(path, wide, Path::MAX_OUTPUT_PATH);
}

// For a call that takes no \\?\ form: within the classic limit, as given.
bool shortCallable(const std::string& path, WideString& wide) {
    return wideName(path, wide, Path::MAX_SHORT_PATH);
}

// For io::Entry: any length that the long form holds.
bool entryName(const std::string& path, WideString& wide) {
    return wideName(path, wide, Path::MAX_LONG_PATH_LENGTH);
}

// Any text the system takes (a command line, an environment reference); still refused when
// it is no UTF-8.
bool convertible(const std::string& text, WideString& wide) {
    if (systemtext::toWide(text, wide)) return true;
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

bool fits(const std::string& path) {
    return systemtext::wideLength(path) <= Path::MAX_OUTPUT_PATH;
}

WideString longForm(const WideString& fullName) {
    if (startsWith(fullName, LONG_PREFIX) || startsWith(fullName, DEVICE_PREFIX)) return fullName;
    if (fullName.size() >= 2 && fullName[0] == '\\' && fullName[1] == '\\')
        return LONG_PREFIX + (UNC_AFTER_LONG_PREFIX + fullName.substr(2));
    if (fullName.size() >= 3 && isDriveLetter(fullName[0]) && fullName[1] == ':' &&
        fullName[2] == '\\')
        return LONG_PREFIX + fullName;
    return fullName;
}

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

bool callableName(const std::string& path, WideString& wide) {
    return callable(path, wide);
}

namespace {
std::vector<std::string>* foldersMade = nullptr;
}  // namespace

void noteFoldersMade(std::vector<std::string>* made) {
    foldersMade = made;
}

BOOL createDirectory(const std::string& path) {
    WideString wide;
    if (!callable(path, wide)) return FALSE;
    const BOOL made = CreateDirectoryW(wide.c_str(), nullptr);
    if (made && foldersMade != nullptr) foldersMade->push_back(path);
    return made;
}

// The answer is the full name itself, never its long form: it is what the callers show.
std::optional<std::string> getFullPathName(const std::string& path) {
    WideString wide, full;
    if (!fits(path) || !convertible(path, wide) || !fullNameOf(wide, full) ||
        full.size() > Path::MAX_OUTPUT_PATH)
        return std::nullopt;
    return systemtext::fromWide(full.data(), full.size());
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
    if (!shortCallable(path, wide)) return nullptr;
    return LoadLibraryW(wide.c_str());
}

HANDLE startProgram(const std::string& program, const std::string& commandLine,
                    const std::string& folder, DWORD creationFlags, HANDLE* thread) {
    WideString wideProgram, wideFolder, line;
    if (!shortCallable(program, wideProgram) || !shortCallable(folder, wideFolder) ||
        !convertible(commandLine, line))
        return nullptr;
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESHOWWINDOW;
    startup.wShowWindow = SW_SHOWNORMAL;
    PROCESS_INFORMATION started{};
    // CreateProcessW may write into the command line it is given: line is its own copy.
    if (!CreateProcessW(wideProgram.c_str(), &line[0], nullptr, nullptr, FALSE, creationFlags,
                        nullptr, wideFolder.c_str(), &startup, &started))
        return nullptr;
    if (thread != nullptr) {
        *thread = started.hThread;
    } else if (started.hThread != nullptr) {
        CloseHandle(started.hThread);
    }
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
    if (!entryName(path, wide)) return INVALID_FILE_ATTRIBUTES;
    return GetFileAttributesW(wide.c_str());
}

BOOL setAttributesOf(const std::string& path, DWORD attributes) {
    WideString wide;
    if (!entryName(path, wide)) return FALSE;
    return SetFileAttributesW(wide.c_str(), attributes);
}

// Exclusively, folders too (FILE_FLAG_BACKUP_SEMANTICS opens a folder's handle).
HANDLE openForTimes(const std::string& path, DWORD access) {
    WideString wide;
    if (!entryName(path, wide)) return INVALID_HANDLE_VALUE;
    return CreateFileW(wide.c_str(), access, 0, nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS,
                       nullptr);
}

bool runtimeTimes(const std::string& path, platform::RuntimeFileTimes& times) {
    WideString wide;
    return entryName(path, wide) && platform::runtimeStat(wide.c_str(), times);
}

bool setRuntimeTimes(const std::string& path, std::int64_t accessTime,
                     std::int64_t modificationTime) {
    WideString wide;
    return entryName(path, wide) &&
           platform::runtimeUtime(wide.c_str(), accessTime, modificationTime);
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
        entries.push_back(
            FolderEntry{name, (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0});
    } while (FindNextFileW(listing, &found));
    const DWORD ended = GetLastError();
    FindClose(listing);
    SetLastError(ended);
    return ended == ERROR_NO_MORE_FILES;
}

}  // namespace filenamecalls
}  // namespace io
