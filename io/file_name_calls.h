#pragma once
// The path seam: every Win32 call that takes or answers a file or folder name goes through
// here, and here alone the system's UTF-8 names become the UTF-16 names of the wide calls and
// back. A name that is no UTF-8, or longer than the calls can hold, is refused before any
// call, with the result and the last error of a failed call: handed on, the calls of some
// systems keep only a 16-bit length of the name and then act on a shorter path that nobody
// asked for. The limit counts what Windows counts: UTF-16 units, 259 of them (260 with the
// NUL), whatever the UTF-8 length.
// io::Entry's times and attributes by path are not length-checked: the stub makes none of
// those calls, and the builder reads source files' times below paths of any length.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/runtime.h"
#include "platform/win32.h"

namespace io {
namespace filenamecalls {

// True when the path is within the 259 UTF-16 units the calls take.
bool fits(const std::string& path);

DWORD getFileAttributes(const std::string& path);
HANDLE createFile(const std::string& path, DWORD access, DWORD share, DWORD disposition,
                  DWORD flags);
BOOL deleteFile(const std::string& path);
BOOL createDirectory(const std::string& path);
// The absolute name; nothing when the call fails or the answer does not fit its 260 units.
std::optional<std::string> getFullPathName(const std::string& path);

// The running program's path, and the current, Windows, system and temporary folders as the
// queries answer them; nothing when a query fails or its answer does not fit 260 units.
std::optional<std::string> moduleFileName();
std::optional<std::string> currentDirectory();
std::optional<std::string> windowsDirectory();
std::optional<std::string> systemDirectory();
std::optional<std::string> temporaryDirectory();
// A library by its full path; null when it cannot be loaded.
HMODULE loadLibrary(const std::string& path);
// Starts `program` (a full path, not searched for) with `commandLine` in `folder`, its window
// shown normally; the process handle, which the caller closes, or null when it cannot be
// started.
HANDLE startProgram(const std::string& program, const std::string& commandLine,
                    const std::string& folder);
// The text with each %NAME% replaced by the environment variable's value (Windows' rules);
// nothing when the expansion fails.
std::optional<std::string> expandEnvironmentStrings(const std::string& text);

// For io::Entry, any length.
DWORD attributesOf(const std::string& path);
BOOL setAttributesOf(const std::string& path, DWORD attributes);
HANDLE openForTimes(const std::string& path, DWORD access);
bool runtimeTimes(const std::string& path, platform::RuntimeFileTimes& times);
bool setRuntimeTimes(const std::string& path, int64_t accessTime, int64_t modificationTime);
BOOL removeDirectory(const std::string& path);

struct FolderEntry {
    std::string name;
    bool folder;
};
// The names in the folder `path`, without "." and ".."; false when it cannot be listed (the
// last error says why), with `entries` then holding what was read.
bool listFolder(const std::string& path, std::vector<FolderEntry>& entries);

}  // namespace filenamecalls
}  // namespace io
