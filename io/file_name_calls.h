#pragma once
// The file-name calls through which io::Path and io::File test, resolve, create and delete
// names. A path longer than those calls can hold is refused here, before any call, with the
// result and the last error of a failed call: handed on, the ANSI calls of some systems keep
// only a 16-bit length of the name and then act on a shorter path that nobody asked for.
// io::Entry's times and attributes by path do not come here: the stub makes none of those
// calls, and the builder reads source files' times below paths of any length through them.

#include <string>
#include <vector>

#include "platform/win32.h"

namespace io {
namespace filenamecalls {

// True when the path is within the 259 characters the calls take (260 with the NUL).
bool fits(const std::string& path);

DWORD getFileAttributes(const std::string& path);
HANDLE createFile(const std::string& path, DWORD access, DWORD share, DWORD disposition,
                  DWORD flags);
BOOL deleteFile(const std::string& path);
BOOL createDirectory(const std::string& path);
BOOL removeDirectory(const std::string& path);

struct FolderEntry {
    std::string name;
    bool folder;
};
// The names in the folder `path`, without "." and ".."; false when it cannot be listed (the
// last error says why), with `entries` then holding what was read.
bool listFolder(const std::string& path, std::vector<FolderEntry>& entries);
// Into a buffer of bufferSize bytes; the length of the answer, or 0 on failure.
DWORD getFullPathName(const std::string& path, DWORD bufferSize, char* buffer);

}  // namespace filenamecalls
}  // namespace io
