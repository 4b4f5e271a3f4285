// Attributes, folders and full path names of the stand-in (see paths.h for what POSIX can
// hold of the attributes).
#include "platform/posix/paths.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/posix/standin.h"

namespace {

// Answers Windows file-attribute, folder and listing calls through POSIX ones. A name first passes
// through standin::posixPath, where an empty result ends most calls early, and an errno from the
// system is then turned into a Windows last error. Creating and removing folders also asks
// standin::writesDenied before touching the disk. Listings share one table: FindFirstFileA adds an
// entry, FindNextFileA reads on from it, and FindClose must be called to release it. Full path
// names are worked out on the text alone, with only the current folder taken from the system.
constexpr DWORD HELD_ATTRIBUTES =
    FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_NORMAL;

BOOL fail(DWORD error) {
    SetLastError(error);
    return FALSE;
}

std::string currentFolder() {
    // getcwd reports ERANGE when the buffer is too small, so the buffer doubles (256, 512, 1024)
    // until the path fits. Other failures, such as a deleted current folder, fall back to the
    // root.
    std::vector<char> buffer(256);
    while (getcwd(buffer.data(), buffer.size()) == nullptr) {
        if (errno != ERANGE) return "/";
        buffer.resize(buffer.size() * 2);
    }
    return buffer.data();
}

// The absolute POSIX form of a path, with "." and ".." parts and repeated slashes removed
// lexically, as GetFullPathNameA does; a trailing slash stays.
std::string absoluteForm(std::string path) {
    // From the folder "/home/u", "../x/./y/" becomes "/home/u/../x/./y/". The loop pushes "home"
    // and "u", drops "u" at "..", skips "." and pushes "x" and "y", which gives "/home/x/y/".
    if (path.empty() || path[0] != '/') path = currentFolder() + "/" + path;
    const bool trailingSlash = path.size() > 1 && path.back() == '/';
    std::vector<std::string> parts;
    std::string::size_type start = 0;
    // `start` may equal the size when the path ends in a slash; that round yields an empty part,
    // which is skipped, and then ends the loop.
    while (start <= path.size()) {
        std::string::size_type end = path.find('/', start);
        if (end == std::string::npos) end = path.size();
        const std::string part = path.substr(start, end - start);
        if (part == "..") {
            // A ".." at the root has nothing to remove and is dropped, so "/../a" becomes "/a".
            if (!parts.empty()) parts.pop_back();
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        start = end + 1;
    }
    std::string result;
    for (const std::string& part : parts) result += "/" + part;
    if (result.empty()) return "/";
    const bool endsInDot = path.size() >= 2 && path.compare(path.size() - 2, 2, "/.") == 0;
    if (trailingSlash && !endsInDot) result += "/";
    return result;
}

}  // namespace

DWORD GetFileAttributesA(LPCSTR fileName) {
    const std::string path = standin::posixPath(fileName);
    struct stat status;
    // stat follows symbolic links, so the answer describes the link's target. An empty path skips
    // stat, which is why errno is not consulted for it below.
    if (path.empty() || stat(path.c_str(), &status) != 0) {
        SetLastError(path.empty() ? ERROR_PATH_NOT_FOUND : standin::errorFromErrno(errno));
        return INVALID_FILE_ATTRIBUTES;
    }
    SetLastError(ERROR_SUCCESS);
    // The folder test comes first, so a folder without owner-write permission is still reported as
    // a plain folder and not as read-only.
    if (S_ISDIR(status.st_mode)) return FILE_ATTRIBUTE_DIRECTORY;
    if ((status.st_mode & S_IWUSR) == 0) return FILE_ATTRIBUTE_READONLY;
    return FILE_ATTRIBUTE_NORMAL;
}

BOOL SetFileAttributesA(LPCSTR fileName, DWORD fileAttributes) {
    const std::string path = standin::posixPath(fileName);
    struct stat status;
    if (path.empty() || stat(path.c_str(), &status) != 0)
        return fail(path.empty() ? ERROR_PATH_NOT_FOUND : standin::errorFromErrno(errno));
    const bool readOnly = (fileAttributes & FILE_ATTRIBUTE_READONLY) != 0;
    // A read-only folder means nothing on Windows but would forbid writing into it here.
    if ((fileAttributes & ~HELD_ATTRIBUTES) != 0 || (readOnly && S_ISDIR(status.st_mode)))
        return fail(ERROR_NOT_SUPPORTED);
    // For a folder, an accepted request succeeds without changing anything.
    if (!S_ISDIR(status.st_mode)) {
        // Setting read-only removes write permission for owner, group and others, but clearing it
        // gives it back to the owner alone: 0664 becomes 0444, and then 0644.
        const mode_t mode =
            readOnly ? status.st_mode & ~(S_IWUSR | S_IWGRP | S_IWOTH) : status.st_mode | S_IWUSR;
        // st_mode also carries the file type; the mask keeps just the permission bits that chmod
        // takes.
        if (chmod(path.c_str(), mode & 07777) != 0) return fail(standin::errorFromErrno(errno));
    }
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}

BOOL CreateDirectoryA(LPCSTR pathName, LPSECURITY_ATTRIBUTES) {
    const std::string path = standin::posixPath(pathName);
    if (path.empty()) return fail(ERROR_PATH_NOT_FOUND);
    // A path that already exists is reported as such even where writes are denied, so callers that
    // accept an existing folder can still go on.
    if (standin::writesDenied(path)) {
        struct stat status;
        return fail(stat(path.c_str(), &status) == 0 ? ERROR_ALREADY_EXISTS : ERROR_ACCESS_DENIED);
    }
    if (mkdir(path.c_str(), 0777) != 0) {
        // ENOENT from mkdir means that a parent folder is missing, hence the path error and not
        // the file error.
        if (errno == ENOENT || errno == ENOTDIR) return fail(ERROR_PATH_NOT_FOUND);
        return fail(standin::errorFromErrno(errno));
    }
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}

BOOL RemoveDirectoryA(LPCSTR pathName) {
    const std::string path = standin::posixPath(pathName);
    if (path.empty()) return fail(ERROR_PATH_NOT_FOUND);
    if (standin::writesDenied(path)) return fail(ERROR_ACCESS_DENIED);
    if (rmdir(path.c_str()) != 0) {
        // POSIX lets rmdir report a folder that isn't empty with either of these codes.
        if (errno == ENOTEMPTY || errno == EEXIST) return fail(ERROR_DIR_NOT_EMPTY);
        if (errno == ENOENT) return fail(ERROR_FILE_NOT_FOUND);
        if (errno == ENOTDIR) return fail(ERROR_DIRECTORY);
        return fail(standin::errorFromErrno(errno));
    }
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}

namespace {

// An open listing: the folder's stream and its POSIX path, for the attributes of each name.
struct Listing {
    // Nothing closes this stream when the struct is destroyed; FindClose has to do it before
    // erasing the entry.
    DIR* stream;
    std::string folder;
};

// The open listings by handle, which is the listing's address.
std::map<HANDLE, std::unique_ptr<Listing>>& listings() {
    static std::map<HANDLE, std::unique_ptr<Listing>> open;
    return open;
}

bool nextEntry(Listing& listing, LPWIN32_FIND_DATAA data) {
    const dirent* entry = readdir(listing.stream);
    if (entry == nullptr) return false;
    *data = WIN32_FIND_DATAA{};
    // The struct was zeroed just before and at most MAX_PATH - 1 bytes are copied, so the name
    // always ends in a NUL; longer names are cut.
    std::strncpy(data->cFileName, entry->d_name, MAX_PATH - 1);
    struct stat status;
    const std::string path = listing.folder + "/" + entry->d_name;
    // lstat looks at the entry itself, so a symbolic link to a folder is listed as a normal entry,
    // although GetFileAttributesA reports it as a folder.
    if (lstat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode))
        data->dwFileAttributes = FILE_ATTRIBUTE_DIRECTORY;
    else
        data->dwFileAttributes = FILE_ATTRIBUTE_NORMAL;
    return true;
}

}  // namespace

HANDLE FindFirstFileA(LPCSTR pattern, LPWIN32_FIND_DATAA data) {
    std::string text = pattern != nullptr ? pattern : "";
    if (text.size() < 2 || text.compare(text.size() - 2, 2, "\\*") != 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
    }
    const std::string folder = standin::posixPath(text.substr(0, text.size() - 2).c_str());
    DIR* stream = opendir(folder.c_str());
    if (stream == nullptr) {
        SetLastError(errno == ENOENT || errno == ENOTDIR ? ERROR_PATH_NOT_FOUND
                                                         : standin::errorFromErrno(errno));
        return INVALID_HANDLE_VALUE;
    }
    auto listing = std::make_unique<Listing>(Listing{stream, folder});
    // The listing lives on the heap, so its address stays valid as a handle after ownership moves
    // into the table.
    Listing* handle = listing.get();
    listings()[handle] = std::move(listing);
    if (!nextEntry(*handle, data)) {
        // FindClose sets the last error to ERROR_SUCCESS, so the real error must be set after it.
        FindClose(handle);
        SetLastError(ERROR_FILE_NOT_FOUND);
        return INVALID_HANDLE_VALUE;
    }
    SetLastError(ERROR_SUCCESS);
    return handle;
}

BOOL FindNextFileA(HANDLE find, LPWIN32_FIND_DATAA data) {
    auto found = listings().find(find);
    if (found == listings().end()) return fail(ERROR_INVALID_HANDLE);
    // Reaching the end leaves the listing open; the caller still has to pass the handle to
    // FindClose.
    if (!nextEntry(*found->second, data)) return fail(ERROR_NO_MORE_FILES);
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}

BOOL FindClose(HANDLE find) {
    // The handle is looked up, not dereferenced, so an unknown or already closed one fails with
    // ERROR_INVALID_HANDLE.
    auto found = listings().find(find);
    if (found == listings().end()) return fail(ERROR_INVALID_HANDLE);
    closedir(found->second->stream);
    listings().erase(found);
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}

DWORD GetFullPathNameA(LPCSTR fileName, DWORD bufferLength, LPSTR buffer, LPSTR* filePart) {
    if (fileName == nullptr || *fileName == '\0') {
        SetLastError(ERROR_INVALID_NAME);
        return 0;
    }
    std::string full = absoluteForm(standin::posixPath(fileName));
    for (char& c : full)
        if (c == '/') c = '\\';
    // On this path neither `buffer` nor `filePart` is written.
    if (buffer == nullptr || full.size() + 1 > bufferLength)
        return static_cast<DWORD>(full.size() + 1);
    std::memcpy(buffer, full.c_str(), full.size() + 1);
    if (filePart) {
        // A separator is always found, because the full path starts with one. For "\a\b" it is at
        // 2 and the file part is "b" at offset 3; "\a\" ends in its separator, so the file part is
        // null.
        const std::string::size_type lastSeparator = full.find_last_of('\\');
        *filePart = lastSeparator + 1 == full.size() ? nullptr : buffer + lastSeparator + 1;
    }
    SetLastError(ERROR_SUCCESS);
    return static_cast<DWORD>(full.size());
}
