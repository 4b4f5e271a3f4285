// The installer job's private folder (see private_folder.h).
#include "app/private_folder.h"

#include "errors/generic_exception.h"
#include "io/file_name_calls.h"
#include "platform/win32.h"

namespace app {

namespace {

// Fresh names tried before giving up: each try differs in its counter, so only names that
// others made in the meantime are passed over.
constexpr unsigned NAME_ATTEMPTS = 100;
// A file still in use (a program that the installer started and left running) is tried again
// this many times in all, RETRY_PAUSE_MS apart, over the whole removal: at most about two
// seconds, so that the run never hangs on it.
constexpr unsigned DELETION_RETRIES = 20;
constexpr DWORD RETRY_PAUSE_MS = 100;

std::string hex(DWORD value) {
    static const char DIGITS[] = "0123456789abcdef";
    std::string text;
    do {
        text.insert(text.begin(), DIGITS[value & 0xF]);
        value >>= 4;
    } while (value != 0);
    return text;
}

std::string temporaryFolder() {
    std::string folder = io::filenamecalls::temporaryDirectory().value_or(std::string());
    if (!folder.empty() && folder.back() == '\\') folder.pop_back();
    return folder;
}

bool inUse(DWORD error) {
    return error == ERROR_SHARING_VIOLATION || error == ERROR_ACCESS_DENIED;
}

}  // namespace

PrivateFolder::PrivateFolder() {
    const std::string parent = temporaryFolder();
    const std::string stem = parent + "\\zipsfx-" + hex(GetCurrentProcessId()) + "-";
    const DWORD start = GetTickCount();
    for (unsigned attempt = 0; !parent.empty() && attempt < NAME_ATTEMPTS; ++attempt) {
        const std::string candidate = stem + hex(start + attempt);
        if (io::filenamecalls::createDirectory(candidate)) {
            path_ = candidate;
            return;
        }
        if (GetLastError() != ERROR_ALREADY_EXISTS) break;
    }
    generic::raise<generic::exception>(PRIVATE_FOLDER_CANNOT_CREATE + parent, PRIVATE_FOLDER_KIND);
}

PrivateFolder::~PrivateFolder() {
    try {
        remove();
    } catch (...) {
        // Destructors never throw; what stays is left.
    }
}

void PrivateFolder::claimContents() {
    files_.clear();
    folders_.clear();
    collect(path_);
    claimed_ = true;
}

void PrivateFolder::collect(const std::string& folder) {
    std::vector<io::filenamecalls::FolderEntry> entries;
    io::filenamecalls::listFolder(folder, entries);
    for (const io::filenamecalls::FolderEntry& entry : entries) {
        const std::string path = folder + "\\" + entry.name;
        if (entry.folder) {
            collect(path);
            folders_.push_back(path);
        } else {
            files_.push_back(path);
        }
    }
}

bool PrivateFolder::remove() {
    if (removed_) return false;
    removed_ = true;
    // Nothing but this run has written into the folder unless a program was started there.
    if (!claimed_) claimContents();
    unsigned retries = DELETION_RETRIES;
    for (const std::string& file : files_) {
        while (!io::filenamecalls::deleteFile(file) && inUse(GetLastError()) && retries > 0) {
            --retries;
            Sleep(RETRY_PAUSE_MS);
        }
    }
    // Deepest first; a folder that still holds anything stays, and so do those above it.
    for (const std::string& folder : folders_) io::filenamecalls::removeDirectory(folder);
    return io::filenamecalls::removeDirectory(path_) != FALSE;
}

}  // namespace app
