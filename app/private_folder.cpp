// The installer job's private folder (see private_folder.h).
#include "app/private_folder.h"

#include <optional>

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

constexpr DWORD SHARE_ALL = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
// The name itself is opened, a folder's too: a link or junction as the link, never its target.
constexpr DWORD THE_NAME_ITSELF = FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT;

// A handle closed on destruction, keeping the last error of the calls made with it.
class Handle {
public:
    explicit Handle(HANDLE handle) : handle_(handle) {}
    ~Handle() {
        if (!valid()) return;
        const DWORD error = GetLastError();
        CloseHandle(handle_);
        SetLastError(error);
    }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    bool valid() const { return handle_ != INVALID_HANDLE_VALUE; }
    HANDLE get() const { return handle_; }

private:
    HANDLE handle_;
};

struct Examined {
    FileIdentity identity;
    bool folder = false;
    bool link = false;  // any reparse point: a symbolic link, a junction, a mount point
};

std::optional<Examined> examine(const Handle& opened) {
    BY_HANDLE_FILE_INFORMATION information;
    if (!opened.valid() || !GetFileInformationByHandle(opened.get(), &information))
        return std::nullopt;
    Examined examined;
    examined.identity.volume = information.dwVolumeSerialNumber;
    examined.identity.indexHigh = information.nFileIndexHigh;
    examined.identity.indexLow = information.nFileIndexLow;
    examined.folder = (information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    examined.link = (information.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
    return examined;
}

// What the name `path` stands for now; nothing when the system cannot say.
std::optional<Examined> examine(const std::string& path) {
    const Handle opened(io::filenamecalls::createFile(path, FILE_READ_ATTRIBUTES, SHARE_ALL,
                                                      OPEN_EXISTING, THE_NAME_ITSELF));
    return examine(opened);
}

// Deletes what `path` names if it is still the file of `identity`: the check and the deletion
// act on one handle, so whatever the name has come to stand for meanwhile, nothing else goes.
// False with the last error when it stays; ERROR_FILE_NOT_FOUND for another file by now.
bool deleteIfStill(const std::string& path, const FileIdentity& identity) {
    const Handle opened(io::filenamecalls::createFile(path, DELETE | FILE_READ_ATTRIBUTES,
                                                      SHARE_ALL, OPEN_EXISTING, THE_NAME_ITSELF));
    if (!opened.valid()) return false;
    const std::optional<Examined> examined = examine(opened);
    if (!examined) return false;
    if (!(examined->identity == identity)) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return false;
    }
    FILE_DISPOSITION_INFO disposition{TRUE};
    return SetFileInformationByHandle(opened.get(), FileDispositionInfo, &disposition,
                                      sizeof disposition) != FALSE;
}

}  // namespace

PrivateFolder::PrivateFolder() {
    const std::string parent = temporaryFolder();
    const std::string stem = parent + "\\zipsfx-" + hex(GetCurrentProcessId()) + "-";
    const DWORD start = GetTickCount();
    for (unsigned attempt = 0; !parent.empty() && attempt < NAME_ATTEMPTS; ++attempt) {
        const std::string candidate = stem + hex(start + attempt);
        if (io::filenamecalls::createDirectory(candidate)) {
            // Known from now on by its identity; a folder that cannot tell it is given up.
            const std::optional<Examined> made = examine(candidate);
            if (made && made->folder && !made->link) {
                root_ = Owned{candidate, made->identity};
                return;
            }
            io::filenamecalls::removeDirectory(candidate);
            break;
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
    collect(root_);
    claimed_ = true;
}

void PrivateFolder::collect(const Owned& folder) {
    // Held without shared deletion while it is listed, so that it cannot be moved away or
    // replaced in the meantime; listed only when it is still the folder it was.
    const Handle held(io::filenamecalls::createFile(folder.path, GENERIC_READ,
                                                    FILE_SHARE_READ | FILE_SHARE_WRITE,
                                                    OPEN_EXISTING, THE_NAME_ITSELF));
    const std::optional<Examined> examined = examine(held);
    if (!examined || !examined->folder || examined->link ||
        !(examined->identity == folder.identity))
        return;
    std::vector<io::filenamecalls::FolderEntry> entries;
    io::filenamecalls::listFolder(folder.path, entries);
    for (const io::filenamecalls::FolderEntry& entry : entries) {
        const std::string path = folder.path + "\\" + entry.name;
        // What the system cannot identify is not this run's to delete.
        const std::optional<Examined> found = examine(path);
        if (!found) continue;
        const Owned owned{path, found->identity};
        if (found->folder && !found->link) {
            collect(owned);
            folders_.push_back(owned);
        } else {
            files_.push_back(owned);
        }
    }
}

void PrivateFolder::scheduleDeletion(const Owned& owned) {
    const std::optional<Examined> now = examine(owned.path);
    if (!now || !(now->identity == owned.identity)) return;
    leftBehind_.push_back(
        LeftBehind{owned.path, io::filenamecalls::deleteAtRestart(owned.path) != FALSE});
}

bool PrivateFolder::remove(bool scheduleTheRest) {
    if (removed_) return false;
    removed_ = true;
    // Nothing but this run has written into the folder unless a program was started there.
    if (!claimed_) claimContents();
    unsigned retries = DELETION_RETRIES;
    std::vector<const Owned*> inUseFiles;
    for (const Owned& file : files_) {
        bool deleted = false;
        while (!(deleted = deleteIfStill(file.path, file.identity)) && inUse(GetLastError()) &&
               retries > 0) {
            --retries;
            Sleep(RETRY_PAUSE_MS);
        }
        if (!deleted && inUse(GetLastError())) inUseFiles.push_back(&file);
    }
    // Deepest first; a folder that still holds anything stays, and so do those above it.
    for (const Owned& folder : folders_) deleteIfStill(folder.path, folder.identity);
    // A program that ran in the folder may keep it open a moment after it ended (Wine's
    // console host does): the folder itself has a budget of its own.
    for (unsigned folderRetries = DELETION_RETRIES;; --folderRetries) {
        if (deleteIfStill(root_.path, root_.identity)) return true;
        if (!inUse(GetLastError()) || folderRetries == 0) break;
        Sleep(RETRY_PAUSE_MS);
    }
    // Only what stays because it is in use: what another program put here stays for good,
    // and the folders holding it with it (the restart cannot delete a folder that is not
    // empty).
    if (scheduleTheRest && !inUseFiles.empty()) {
        for (const Owned* file : inUseFiles) scheduleDeletion(*file);
        for (const Owned& folder : folders_) scheduleDeletion(folder);
        scheduleDeletion(root_);
    }
    return false;
}

}  // namespace app
