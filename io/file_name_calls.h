#pragma once
// The path seam: every Win32 call that takes or answers a file or folder name goes through
// here, and here alone the system's UTF-8 names become the UTF-16 names of the wide calls and
// back. A path within the classic 259 units reaches the calls as given. A longer one, up to
// Path::MAX_OUTPUT_PATH, reaches them in its \\?\ form, made here and nowhere else: the
// system's full name of the path (no "." or ".." left, backslashes only: the prefix turns the
// system's own clean-up off) behind \\?\, or \\?\UNC\ for \\server\share. The callers, their
// messages and dialogs only ever see the path as given.
// A name that is no UTF-8, or longer than the calls can hold, is refused before any call,
// with the result and the last error of a failed call: handed on, the calls of some systems
// keep only a 16-bit length of the name and then act on a shorter path that nobody asked for.
// Lengths count what Windows counts: UTF-16 units, whatever the UTF-8 length.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "io/system_text.h"
#include "platform/runtime.h"
#include "platform/win32.h"

namespace io {
namespace filenamecalls {

// True when the path is within Path::MAX_OUTPUT_PATH.
bool fits(const std::string& path);
// The form in which the calls take a full name beyond the classic limit: \\?\ before a drive
// letter's path, \\?\UNC\ in place of the two backslashes of a UNC path; any other full name
// (a device's, one that has its prefix already, the POSIX stand-in's) as it is.
systemtext::WideString longForm(const systemtext::WideString& fullName);

DWORD getFileAttributes(const std::string& path);
HANDLE createFile(const std::string& path, DWORD access, DWORD share, DWORD disposition,
                  DWORD flags);
BOOL deleteFile(const std::string& path);
// Gives the file `from` the name `to`, replacing a file that has it (MoveFileEx with
// MOVEFILE_REPLACE_EXISTING): within one folder, the whole new file appears at once.
BOOL replaceFile(const std::string& from, const std::string& to);
// Asks the system to delete `path` (a file, or an empty folder) at the next restart (MoveFileEx
// with MOVEFILE_DELAY_UNTIL_REBOOT); only administrators may. FALSE with the last error when
// it was not arranged.
BOOL deleteAtRestart(const std::string& path);
// The wide name that the calls above hand to the system for `path`; false, with the last error
// set, for a name they refuse. For the calls defined in files of their own.
bool callableName(const std::string& path, systemtext::WideString& wide);
BOOL createDirectory(const std::string& path);
// While set, every folder createDirectory makes is added to `made` (null ends it). An
// extraction with workers notes the folders it made ahead of its jobs, to remove those that
// one thread would not have made when a job fails. Only the thread that sets it makes folders.
void noteFoldersMade(std::vector<std::string>* made);
// The absolute name, without a prefix; nothing when the call fails or the answer is longer
// than Path::MAX_OUTPUT_PATH.
std::optional<std::string> getFullPathName(const std::string& path);

// The running program's path, and the current, Windows, system and temporary folders as the
// queries answer them; nothing when a query fails or its answer does not fit 260 units.
std::optional<std::string> moduleFileName();
std::optional<std::string> currentDirectory();
std::optional<std::string> windowsDirectory();
std::optional<std::string> systemDirectory();
std::optional<std::string> temporaryDirectory();
// A library by its full path, within the classic limit; null when it cannot be loaded.
HMODULE loadLibrary(const std::string& path);
// Starts `program` (a full path, not searched for) with `commandLine` in `folder`, its window
// shown normally; the process handle, which the caller closes, or null when it cannot be
// started. CreateProcess takes no \\?\ form: program and folder keep the classic limit.
// `creationFlags` go to CreateProcess (CREATE_SUSPENDED); with `thread` the caller gets the
// main thread's handle too, and closes it.
HANDLE startProgram(const std::string& program, const std::string& commandLine,
                    const std::string& folder, DWORD creationFlags = 0, HANDLE* thread = nullptr);
// The text with each %NAME% replaced by the environment variable's value (Windows' rules);
// nothing when the expansion fails.
std::optional<std::string> expandEnvironmentStrings(const std::string& text);

// For io::Entry, not held to the limit of output paths: any path the \\?\ form can hold.
DWORD attributesOf(const std::string& path);
BOOL setAttributesOf(const std::string& path, DWORD attributes);
HANDLE openForTimes(const std::string& path, DWORD access);
bool runtimeTimes(const std::string& path, platform::RuntimeFileTimes& times);
bool setRuntimeTimes(const std::string& path, std::int64_t accessTime,
                     std::int64_t modificationTime);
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
