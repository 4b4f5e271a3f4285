// File handles of the stand-in. A handle is a key into a table of open POSIX descriptors that
// also keeps what Win32 checks later: the access granted, the share mode, and which file it is
// (device and inode), so that opens and deletions that Windows would refuse for sharing are
// refused here too. The read-only attribute is the missing owner-write permission; it is
// enforced here as Windows enforces it, also for a process that POSIX would let write anyway.
#include "platform/posix/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <atomic>
#include <chrono>
#include <map>
#include <mutex>
#include <random>
#include <string>
#include <thread>

#include "platform/posix/faults.h"
#include "platform/posix/paths.h"
#include "platform/posix/standin.h"
#include "platform/posix/threads.h"

namespace {

constexpr DWORD DATA_ACCESS = GENERIC_READ | GENERIC_WRITE;
using standin::TICKS_1601_TO_1970;
using standin::TICKS_PER_SECOND;

struct OpenFile {
    int descriptor;
    std::string path;  // POSIX form, as opened
    dev_t device;
    ino_t inode;
    DWORD access;
    DWORD share;
    bool directory;
    // Whether device and inode are known. A file this process has just created is no other
    // handle's file: its identity is asked of the system only when another open or a
    // deletion needs it, which spares a call per extracted file.
    bool identified = true;
    // A symbolic link opened as itself (FILE_FLAG_OPEN_REPARSE_POINT): an O_PATH descriptor.
    bool link = false;
};

void identify(OpenFile& file) {
    if (file.identified) return;
    struct stat status;
    if (fstat(file.descriptor, &status) == 0) {
        file.device = status.st_dev;
        file.inode = status.st_ino;
    }
    file.identified = true;
}

// The table, the handle values and the faults are shared by every thread of the process: each
// call that reads or changes them holds this lock (recursive: a call may use another). Reads
// and writes leave it while the system transfers the bytes, so that threads overlap there.
std::recursive_mutex& tableLock() {
    static auto* lock = new std::recursive_mutex;
    return *lock;
}
using TableLock = std::lock_guard<std::recursive_mutex>;

// Injected delays (faults.h): the most microseconds a file call waits before it runs.
std::atomic<std::uint32_t> mostDelay{0};

void delayCall() {
    const std::uint32_t most = mostDelay.load(std::memory_order_relaxed);
    if (most == 0) return;
    thread_local std::minstd_rand random(
        static_cast<unsigned>(std::hash<std::thread::id>()(std::this_thread::get_id())));
    std::this_thread::sleep_for(std::chrono::microseconds(random() % (most + 1)));
}

// Never destroyed: objects destroyed after main returns (a process-wide engine that still
// holds its archive file) must still be able to close their handles.
std::map<uintptr_t, OpenFile>& openFiles() {
    static auto* files = new std::map<uintptr_t, OpenFile>;
    return *files;
}

// Handle values are small multiples of four, as on Windows, and never INVALID_HANDLE_VALUE.
uintptr_t nextHandleValue() {
    static uintptr_t next = 0x100;
    next += 4;
    return next;
}

OpenFile* findOpenFile(HANDLE handle) {
    auto found = openFiles().find(reinterpret_cast<uintptr_t>(handle));
    return found == openFiles().end() ? nullptr : &found->second;
}

// Whether a new open of the given file with this access and share mode is compatible with
// every handle already open on it. Opens without data access (attributes only) take part in
// no sharing check, neither as the new open nor as an existing one.
bool sharingAllows(dev_t device, ino_t inode, DWORD access, DWORD share) {
    if ((access & DATA_ACCESS) == 0) return true;
    for (auto& entry : openFiles()) {
        OpenFile& other = entry.second;
        identify(other);
        if (other.device != device || other.inode != inode) continue;
        if ((other.access & DATA_ACCESS) == 0) continue;
        if ((access & GENERIC_READ) && !(other.share & FILE_SHARE_READ)) return false;
        if ((access & GENERIC_WRITE) && !(other.share & FILE_SHARE_WRITE)) return false;
        if ((other.access & GENERIC_READ) && !(share & FILE_SHARE_READ)) return false;
        if ((other.access & GENERIC_WRITE) && !(share & FILE_SHARE_WRITE)) return false;
    }
    return true;
}

// Deletion asks for delete access, which every open handle without FILE_SHARE_DELETE refuses.
bool deletionAllowed(dev_t device, ino_t inode) {
    for (auto& entry : openFiles()) {
        OpenFile& other = entry.second;
        identify(other);
        if (other.device != device || other.inode != inode) continue;
        if ((other.access & DATA_ACCESS) != 0 && !(other.share & FILE_SHARE_DELETE)) return false;
    }
    return true;
}

bool isReadOnly(const struct stat& status) {
    return S_ISREG(status.st_mode) && (status.st_mode & S_IWUSR) == 0;
}

BOOL fail(DWORD error) {
    SetLastError(error);
    return FALSE;
}

HANDLE failOpen(DWORD error) {
    SetLastError(error);
    return INVALID_HANDLE_VALUE;
}

int failDescriptor(DWORD error) {
    SetLastError(error);
    return -1;
}

DWORD failPointer(DWORD error) {
    SetLastError(error);
    return INVALID_SET_FILE_POINTER;
}

// Why a path does not exist: the file is missing, or already a folder on the way is.
DWORD missingPathError(const std::string& path) {
    const std::string::size_type slash = path.find_last_of('/');
    if (slash == std::string::npos || slash == 0) return ERROR_FILE_NOT_FOUND;
    struct stat parent;
    const std::string folder = path.substr(0, slash);
    if (stat(folder.c_str(), &parent) == 0 && S_ISDIR(parent.st_mode)) return ERROR_FILE_NOT_FOUND;
    return ERROR_PATH_NOT_FOUND;
}

int openFlags(DWORD access, DWORD disposition) {
    int flags = O_CLOEXEC;
    if ((access & GENERIC_READ) && (access & GENERIC_WRITE))
        flags |= O_RDWR;
    else if (access & GENERIC_WRITE)
        flags |= O_WRONLY;
    else
        flags |= O_RDONLY;
    if (disposition == CREATE_ALWAYS || disposition == TRUNCATE_EXISTING) flags |= O_TRUNC;
    return flags;
}

// Opens an existing file or folder after the checks Windows makes before it touches the file.
int openExisting(const std::string& path, const struct stat& status, DWORD access, DWORD share,
                 DWORD disposition, DWORD flagsAndAttributes) {
    if (disposition == CREATE_NEW) return failDescriptor(ERROR_FILE_EXISTS);
    if ((access & DELETE) && !deletionAllowed(status.st_dev, status.st_ino))
        return failDescriptor(ERROR_SHARING_VIOLATION);
    if (S_ISLNK(status.st_mode)) {
        // Only ever reached with FILE_FLAG_OPEN_REPARSE_POINT: the link, never its target.
        if (access & DATA_ACCESS) return failDescriptor(ERROR_ACCESS_DENIED);
        const int descriptor = open(path.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
        if (descriptor < 0) return failDescriptor(standin::errorFromErrno(errno));
        SetLastError(ERROR_SUCCESS);
        return descriptor;
    }
    if (S_ISDIR(status.st_mode)) {
        if (!(flagsAndAttributes & FILE_FLAG_BACKUP_SEMANTICS) || disposition == CREATE_ALWAYS ||
            disposition == TRUNCATE_EXISTING)
            return failDescriptor(ERROR_ACCESS_DENIED);
    } else {
        const bool writes = (access & GENERIC_WRITE) || disposition == CREATE_ALWAYS ||
                            disposition == TRUNCATE_EXISTING;
        if (writes && isReadOnly(status)) return failDescriptor(ERROR_ACCESS_DENIED);
    }
    if (!sharingAllows(status.st_dev, status.st_ino, access, share))
        return failDescriptor(ERROR_SHARING_VIOLATION);
    const int flags = S_ISDIR(status.st_mode) ? O_RDONLY | O_DIRECTORY | O_CLOEXEC
                                              : openFlags(access, disposition);
    const int descriptor = open(path.c_str(), flags);
    if (descriptor < 0) return failDescriptor(standin::errorFromErrno(errno));
    // Replacing or reopening an existing file succeeds with this note, as on Windows.
    SetLastError(disposition == CREATE_ALWAYS || disposition == OPEN_ALWAYS ? ERROR_ALREADY_EXISTS
                                                                            : ERROR_SUCCESS);
    return descriptor;
}

// Creates a file that does not exist yet. O_EXCL makes the creation itself fail when
// anything has the name after all, a dangling link included: the link is never followed
// (O_NOFOLLOW says so outright), so nothing is written where it points. Windows reports that
// as ERROR_FILE_EXISTS.
int createNew(const std::string& path, DWORD access, DWORD flagsAndAttributes) {
    const int descriptor =
        open(path.c_str(), openFlags(access, CREATE_NEW) | O_CREAT | O_EXCL | O_NOFOLLOW, 0666);
    if (descriptor < 0) {
        SetLastError(errno == ENOENT   ? ERROR_PATH_NOT_FOUND
                     : errno == EEXIST ? ERROR_FILE_EXISTS
                                       : standin::errorFromErrno(errno));
        return -1;
    }
    // A file created read-only still gives its creator the access it asked for.
    constexpr DWORD readOnlyAttribute = 0x00000001;
    if (flagsAndAttributes & readOnlyAttribute) fchmod(descriptor, 0444);
    SetLastError(ERROR_SUCCESS);
    return descriptor;
}

// Fault injection (faults.h): a byte budget per direction, for files under a path prefix.
struct Fault {
    bool active = false;
    std::uint64_t budget = 0;
    std::string prefix;
    standin::WriteFault kind = standin::WriteFault::DiskFull;

    bool appliesTo(const OpenFile& file) const {
        return active && file.path.compare(0, prefix.size(), prefix) == 0;
    }
    // How many of `count` bytes may pass; the rest meet the fault.
    DWORD allow(DWORD count) {
        const DWORD allowed = budget < count ? static_cast<DWORD>(budget) : count;
        budget -= allowed;
        return allowed;
    }
};

Fault writeFault;
Fault readFault;
bool denyingWrites = false;
std::string deniedPrefix;

std::int64_t floorDivide(std::int64_t value, std::int64_t divisor) {
    const std::int64_t quotient = value / divisor;
    return (value % divisor != 0 && value < 0) ? quotient - 1 : quotient;
}

FILETIME fileTimeFrom(const struct timespec& time) {
    std::int64_t ticks = static_cast<std::int64_t>(time.tv_sec) * TICKS_PER_SECOND +
                         time.tv_nsec / 100 + TICKS_1601_TO_1970;
    if (ticks < 0) ticks = 0;
    FILETIME result;
    result.dwLowDateTime = static_cast<DWORD>(static_cast<std::uint64_t>(ticks));
    result.dwHighDateTime = static_cast<DWORD>(static_cast<std::uint64_t>(ticks) >> 32);
    return result;
}

std::uint64_t ticksOf(const FILETIME& time) {
    return (static_cast<std::uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
}

// SetFileTime leaves a time alone when it is not given, or given as 0 or as all ones.
bool changes(const FILETIME* time) {
    return time != nullptr && ticksOf(*time) != 0 && ticksOf(*time) != ~std::uint64_t(0);
}

// A time SetFileTime refuses as a value: Windows reads a FILETIME as a signed count, and of the
// negative ones only all ones means something (it is left alone, as above).
bool refused(const FILETIME* time) {
    return changes(time) && ticksOf(*time) > static_cast<std::uint64_t>(INT64_MAX);
}

struct timespec timespecFrom(const FILETIME* time) {
    struct timespec result;
    if (!changes(time)) {
        result.tv_sec = 0;
        result.tv_nsec = UTIME_OMIT;
        return result;
    }
    // At most INT64_MAX (SetFileTime refuses the others): the difference cannot overflow.
    const std::int64_t ticks = static_cast<std::int64_t>(ticksOf(*time)) - TICKS_1601_TO_1970;
    result.tv_sec = static_cast<time_t>(floorDivide(ticks, TICKS_PER_SECOND));
    result.tv_nsec =
        static_cast<long>((ticks - floorDivide(ticks, TICKS_PER_SECOND) * TICKS_PER_SECOND) * 100);
    return result;
}

// POSIX file systems that record a birth time report it through statx; others have none.
bool birthTime(int descriptor, struct timespec& time) {
    struct statx status;
    if (statx(descriptor, "", AT_EMPTY_PATH, STATX_BTIME, &status) != 0) return false;
    if (!(status.stx_mask & STATX_BTIME)) return false;
    time.tv_sec = static_cast<time_t>(status.stx_btime.tv_sec);
    time.tv_nsec = static_cast<long>(status.stx_btime.tv_nsec);
    return true;
}

}  // namespace

namespace standin {

std::string posixPath(const char* systemPath) {
    std::string path = systemPath ? systemPath : "";
    for (char& c : path)
        if (c == '\\') c = '/';
    return path;
}

DWORD errorFromErrno(int error) {
    switch (error) {
        case ENOENT: return ERROR_FILE_NOT_FOUND;
        case ENOTDIR: return ERROR_PATH_NOT_FOUND;
        case EACCES:
        case EPERM:
        case EROFS:
        case EISDIR: return ERROR_ACCESS_DENIED;
        case EEXIST: return ERROR_ALREADY_EXISTS;
        case ENOSPC:
        case EDQUOT: return ERROR_DISK_FULL;
        case ENAMETOOLONG: return ERROR_FILENAME_EXCED_RANGE;
        case ENOTEMPTY: return ERROR_DIR_NOT_EMPTY;
        case EBADF: return ERROR_INVALID_HANDLE;
        case EINVAL: return ERROR_INVALID_PARAMETER;
        case ENOMEM: return ERROR_NOT_ENOUGH_MEMORY;
        default: return ERROR_GEN_FAILURE;
    }
}

int descriptorOf(HANDLE file) {
    const OpenFile* open = findOpenFile(file);
    return open ? open->descriptor : -1;
}

void injectWriteFault(WriteFault fault, std::uint64_t bytes, const std::string& pathPrefix) {
    const TableLock lock(tableLock());
    writeFault.active = true;
    writeFault.budget = bytes;
    writeFault.prefix = posixPath(pathPrefix.c_str());
    writeFault.kind = fault;
}

void injectReadFault(std::uint64_t bytes, const std::string& pathPrefix) {
    const TableLock lock(tableLock());
    readFault.active = true;
    readFault.budget = bytes;
    readFault.prefix = posixPath(pathPrefix.c_str());
}

void denyWritesUnder(const std::string& pathPrefix) {
    const TableLock lock(tableLock());
    denyingWrites = true;
    deniedPrefix = posixPath(pathPrefix.c_str());
}

bool writesDenied(const std::string& path) {
    return denyingWrites && path.compare(0, deniedPrefix.size(), deniedPrefix) == 0;
}

void clearFaults() {
    const TableLock lock(tableLock());
    writeFault = Fault();
    readFault = Fault();
    denyingWrites = false;
    deniedPrefix.clear();
    mostDelay = 0;
}

void injectDelays(std::uint32_t mostMicroseconds) {
    mostDelay = mostMicroseconds;
}

}  // namespace standin

HANDLE CreateFileA(LPCSTR fileName, DWORD desiredAccess, DWORD shareMode, LPSECURITY_ATTRIBUTES,
                   DWORD creationDisposition, DWORD flagsAndAttributes, HANDLE) {
    delayCall();
    // A new file is no other handle's: the table is needed only once it is open. Opening an
    // existing one checks the others' sharing first.
    std::unique_lock<std::recursive_mutex> lock(tableLock(), std::defer_lock);
    if (creationDisposition != CREATE_NEW) lock.lock();
    if (fileName == nullptr || creationDisposition < CREATE_NEW ||
        creationDisposition > TRUNCATE_EXISTING)
        return failOpen(ERROR_INVALID_PARAMETER);
    const std::string path = standin::posixPath(fileName);
    if (path.empty()) return failOpen(ERROR_PATH_NOT_FOUND);
    if (standin::writesDenied(path) &&
        ((desiredAccess & GENERIC_WRITE) || creationDisposition != OPEN_EXISTING))
        return failOpen(ERROR_ACCESS_DENIED);

    struct stat status;
    int descriptor;
    bool created = false;
    if (creationDisposition == CREATE_NEW) {
        // O_EXCL answers in one call what the look first would: a taken name (a folder, a
        // link to nowhere) fails with EEXIST, a missing folder with ENOENT or ENOTDIR.
        descriptor = createNew(path, desiredAccess, flagsAndAttributes);
        created = true;
    } else if (((flagsAndAttributes & FILE_FLAG_OPEN_REPARSE_POINT)
                    ? lstat(path.c_str(), &status)
                    : stat(path.c_str(), &status)) == 0) {
        descriptor = openExisting(path, status, desiredAccess, shareMode, creationDisposition,
                                  flagsAndAttributes);
    } else if (errno != ENOENT) {
        return failOpen(errno == ENOTDIR ? ERROR_PATH_NOT_FOUND : standin::errorFromErrno(errno));
    } else if (creationDisposition == OPEN_EXISTING || creationDisposition == TRUNCATE_EXISTING) {
        return failOpen(missingPathError(path));
    } else {
        descriptor = createNew(path, desiredAccess, flagsAndAttributes);
        created = true;
    }
    if (descriptor < 0) return INVALID_HANDLE_VALUE;

    const DWORD noteForCaller = GetLastError();
    if (!lock.owns_lock()) lock.lock();
    const uintptr_t handle = nextHandleValue();
    if (created) {
        // A new regular file, identified when needed (see OpenFile).
        openFiles()[handle] =
            OpenFile{descriptor, path, 0, 0, desiredAccess, shareMode, false, false};
    } else {
        struct stat opened;
        fstat(descriptor, &opened);
        openFiles()[handle] =
            OpenFile{descriptor,    path,      opened.st_dev,          opened.st_ino,
                     desiredAccess, shareMode, S_ISDIR(opened.st_mode)};
        openFiles()[handle].link = S_ISLNK(opened.st_mode);
    }
    SetLastError(noteForCaller);
    return reinterpret_cast<HANDLE>(handle);
}

// With an OVERLAPPED, the read starts at its offset and leaves the file pointer alone; at or
// beyond the end of the file it fails with ERROR_HANDLE_EOF, as on a synchronous handle.
BOOL ReadFile(HANDLE file, LPVOID buffer, DWORD bytesToRead, LPDWORD bytesRead,
              LPOVERLAPPED overlapped) {
    delayCall();
    if (bytesRead) *bytesRead = 0;
    std::unique_lock<std::recursive_mutex> lock(tableLock());
    OpenFile* open = findOpenFile(file);
    if (!open) return fail(ERROR_INVALID_HANDLE);
    if (open->directory) return fail(ERROR_INVALID_FUNCTION);
    if (!(open->access & GENERIC_READ)) return fail(ERROR_ACCESS_DENIED);

    DWORD wanted = bytesToRead;
    const bool faulty = readFault.appliesTo(*open);
    if (faulty) wanted = readFault.allow(bytesToRead);
    const int descriptor = open->descriptor;
    lock.unlock();
    // A disk file delivers everything up to its end in one call, so keep reading until then.
    DWORD done = 0;
    char* bytes = static_cast<char*>(buffer);
    const off_t at =
        overlapped
            ? static_cast<off_t>(std::uint64_t{overlapped->OffsetHigh} << 32 | overlapped->Offset)
            : 0;
    while (done < wanted) {
        const ssize_t got = overlapped ? pread(descriptor, bytes + done, wanted - done, at + done)
                                       : read(descriptor, bytes + done, wanted - done);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return fail(standin::errorFromErrno(errno));
        if (got == 0) break;
        done += static_cast<DWORD>(got);
    }
    if (faulty) {
        lock.lock();
        readFault.budget += wanted - done;  // the end of the file came first: nothing was spent
        if (wanted < bytesToRead && done == wanted) return fail(ERROR_READ_FAULT);
    }
    if (overlapped && done == 0 && bytesToRead != 0) return fail(ERROR_HANDLE_EOF);
    if (bytesRead) *bytesRead = done;
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}

BOOL WriteFile(HANDLE file, LPCVOID buffer, DWORD bytesToWrite, LPDWORD bytesWritten,
               LPOVERLAPPED) {
    delayCall();
    if (bytesWritten) *bytesWritten = 0;
    std::unique_lock<std::recursive_mutex> lock(tableLock());
    OpenFile* open = findOpenFile(file);
    if (!open) return fail(ERROR_INVALID_HANDLE);
    if (open->directory) return fail(ERROR_INVALID_FUNCTION);
    if (!(open->access & GENERIC_WRITE)) return fail(ERROR_ACCESS_DENIED);

    DWORD wanted = bytesToWrite;
    const bool faulty = writeFault.appliesTo(*open);
    if (faulty) wanted = writeFault.allow(bytesToWrite);
    const bool diskFull = faulty && writeFault.kind == standin::WriteFault::DiskFull;
    const int descriptor = open->descriptor;
    lock.unlock();
    DWORD done = 0;
    const char* bytes = static_cast<const char*>(buffer);
    while (done < wanted) {
        const ssize_t put = write(descriptor, bytes + done, wanted - done);
        if (put < 0 && errno == EINTR) continue;
        if (put < 0) {
            if (bytesWritten) *bytesWritten = done;
            return fail(standin::errorFromErrno(errno));
        }
        done += static_cast<DWORD>(put);
    }
    if (bytesWritten) *bytesWritten = done;
    if (diskFull && wanted < bytesToWrite) return fail(ERROR_DISK_FULL);
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}

DWORD SetFilePointer(HANDLE file, LONG distanceToMove, PLONG distanceToMoveHigh, DWORD moveMethod) {
    const TableLock lock(tableLock());
    OpenFile* open = findOpenFile(file);
    if (!open) return failPointer(ERROR_INVALID_HANDLE);

    // Without a high part the distance is a signed 32-bit number and the result must fit in
    // 32 bits; with one, the two halves form a signed 64-bit distance.
    std::int64_t distance = distanceToMove;
    if (distanceToMoveHigh)
        distance = static_cast<std::int64_t>(
            (static_cast<std::uint64_t>(static_cast<std::uint32_t>(*distanceToMoveHigh)) << 32) |
            static_cast<std::uint32_t>(distanceToMove));
    std::int64_t base = 0;
    if (moveMethod == FILE_CURRENT) {
        base = lseek(open->descriptor, 0, SEEK_CUR);
    } else if (moveMethod == FILE_END) {
        struct stat status;
        fstat(open->descriptor, &status);
        base = status.st_size;
    } else if (moveMethod != FILE_BEGIN) {
        return failPointer(ERROR_INVALID_PARAMETER);
    }
    const std::int64_t position = base + distance;
    if (position < 0) return failPointer(ERROR_NEGATIVE_SEEK);
    if (!distanceToMoveHigh && position > 0xFFFFFFFFll) return failPointer(ERROR_INVALID_PARAMETER);
    if (lseek(open->descriptor, static_cast<off_t>(position), SEEK_SET) < 0)
        return failPointer(standin::errorFromErrno(errno));
    if (distanceToMoveHigh) *distanceToMoveHigh = static_cast<LONG>(position >> 32);
    SetLastError(ERROR_SUCCESS);
    return static_cast<DWORD>(position);
}

BOOL SetFilePointerEx(HANDLE file, LARGE_INTEGER distanceToMove, PLARGE_INTEGER newPosition,
                      DWORD moveMethod) {
    const TableLock lock(tableLock());
    OpenFile* open = findOpenFile(file);
    if (!open) return fail(ERROR_INVALID_HANDLE);
    std::int64_t base = 0;
    if (moveMethod == FILE_CURRENT) {
        base = lseek(open->descriptor, 0, SEEK_CUR);
    } else if (moveMethod == FILE_END) {
        struct stat status;
        if (fstat(open->descriptor, &status) != 0) return fail(standin::errorFromErrno(errno));
        base = status.st_size;
    } else if (moveMethod != FILE_BEGIN) {
        return fail(ERROR_INVALID_PARAMETER);
    }
    const std::int64_t distance = distanceToMove.QuadPart;
    if ((distance > 0 && base > INT64_MAX - distance) || base + distance < 0)
        return fail(ERROR_NEGATIVE_SEEK);
    const std::int64_t position = base + distance;
    if (lseek(open->descriptor, static_cast<off_t>(position), SEEK_SET) < 0)
        return fail(standin::errorFromErrno(errno));
    if (newPosition) newPosition->QuadPart = position;
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}

BOOL GetFileSizeEx(HANDLE file, PLARGE_INTEGER fileSize) {
    const TableLock lock(tableLock());
    OpenFile* open = findOpenFile(file);
    if (!open) return fail(ERROR_INVALID_HANDLE);
    struct stat status;
    if (fstat(open->descriptor, &status) != 0) return fail(standin::errorFromErrno(errno));
    fileSize->QuadPart = static_cast<std::int64_t>(status.st_size);
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}

DWORD GetFileSize(HANDLE file, LPDWORD fileSizeHigh) {
    const TableLock lock(tableLock());
    OpenFile* open = findOpenFile(file);
    if (!open) {
        SetLastError(ERROR_INVALID_HANDLE);
        return INVALID_FILE_SIZE;
    }
    struct stat status;
    if (fstat(open->descriptor, &status) != 0) {
        SetLastError(standin::errorFromErrno(errno));
        return INVALID_FILE_SIZE;
    }
    const std::uint64_t size = static_cast<std::uint64_t>(status.st_size);
    if (fileSizeHigh) *fileSizeHigh = static_cast<DWORD>(size >> 32);
    SetLastError(ERROR_SUCCESS);
    return static_cast<DWORD>(size);
}

BOOL SetEndOfFile(HANDLE file) {
    const TableLock lock(tableLock());
    OpenFile* open = findOpenFile(file);
    if (!open) return fail(ERROR_INVALID_HANDLE);
    if (open->directory || !(open->access & GENERIC_WRITE)) return fail(ERROR_ACCESS_DENIED);
    const off_t position = lseek(open->descriptor, 0, SEEK_CUR);
    if (position < 0 || ftruncate(open->descriptor, position) != 0)
        return fail(standin::errorFromErrno(errno));
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}

BOOL CloseHandle(HANDLE object) {
    delayCall();
    std::unique_lock<std::recursive_mutex> lock(tableLock());
    auto found = openFiles().find(reinterpret_cast<uintptr_t>(object));
    if (found == openFiles().end()) {
        if (!standin::closeThread(object)) return fail(ERROR_INVALID_HANDLE);
        SetLastError(ERROR_SUCCESS);
        return TRUE;
    }
    const int descriptor = found->second.descriptor;
    openFiles().erase(found);
    // The handle is gone from the table: the descriptor is this call's alone.
    lock.unlock();
    if (close(descriptor) != 0) return fail(standin::errorFromErrno(errno));
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}

BOOL DeleteFileA(LPCSTR fileName) {
    delayCall();
    const TableLock lock(tableLock());
    if (fileName == nullptr) return fail(ERROR_INVALID_PARAMETER);
    const std::string path = standin::posixPath(fileName);
    struct stat status;
    if (path.empty() || lstat(path.c_str(), &status) != 0)
        return fail(errno == ENOENT || path.empty() ? missingPathError(path)
                                                    : standin::errorFromErrno(errno));
    if (S_ISDIR(status.st_mode) || isReadOnly(status) || standin::writesDenied(path))
        return fail(ERROR_ACCESS_DENIED);
    if (!deletionAllowed(status.st_dev, status.st_ino)) return fail(ERROR_SHARING_VIOLATION);
    if (unlink(path.c_str()) != 0) return fail(standin::errorFromErrno(errno));
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}

BOOL MoveFileExA(LPCSTR existingFileName, LPCSTR newFileName, DWORD flags) {
    const TableLock lock(tableLock());
    if (existingFileName == nullptr || newFileName == nullptr) return fail(ERROR_INVALID_PARAMETER);
    const std::string from = standin::posixPath(existingFileName);
    const std::string to = standin::posixPath(newFileName);
    struct stat status;
    if (from.empty() || lstat(from.c_str(), &status) != 0)
        return fail(errno == ENOENT || from.empty() ? missingPathError(from)
                                                    : standin::errorFromErrno(errno));
    if (to.empty()) return fail(ERROR_PATH_NOT_FOUND);
    struct stat target;
    if (lstat(to.c_str(), &target) == 0) {
        if ((flags & MOVEFILE_REPLACE_EXISTING) == 0) return fail(ERROR_ALREADY_EXISTS);
        if (S_ISDIR(target.st_mode)) return fail(ERROR_ACCESS_DENIED);
    }
    if (standin::writesDenied(from) || standin::writesDenied(to)) return fail(ERROR_ACCESS_DENIED);
    if (std::rename(from.c_str(), to.c_str()) != 0)
        return fail(errno == ENOENT ? missingPathError(to) : standin::errorFromErrno(errno));
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}

BOOL GetFileInformationByHandle(HANDLE file, LPBY_HANDLE_FILE_INFORMATION information) {
    const TableLock lock(tableLock());
    OpenFile* open = findOpenFile(file);
    if (open == nullptr) return fail(ERROR_INVALID_HANDLE);
    if (information == nullptr) return fail(ERROR_INVALID_PARAMETER);
    struct stat status;
    if (fstat(open->descriptor, &status) != 0) return fail(standin::errorFromErrno(errno));
    BY_HANDLE_FILE_INFORMATION answer{};
    answer.dwFileAttributes = S_ISLNK(status.st_mode)   ? FILE_ATTRIBUTE_REPARSE_POINT
                              : S_ISDIR(status.st_mode) ? FILE_ATTRIBUTE_DIRECTORY
                              : isReadOnly(status)      ? FILE_ATTRIBUTE_READONLY
                                                        : FILE_ATTRIBUTE_NORMAL;
    answer.ftCreationTime = fileTimeFrom(status.st_ctim);
    answer.ftLastAccessTime = fileTimeFrom(status.st_atim);
    answer.ftLastWriteTime = fileTimeFrom(status.st_mtim);
    answer.dwVolumeSerialNumber = static_cast<DWORD>(status.st_dev);
    const auto size = static_cast<std::uint64_t>(status.st_size);
    answer.nFileSizeHigh = static_cast<DWORD>(size >> 32);
    answer.nFileSizeLow = static_cast<DWORD>(size);
    answer.nNumberOfLinks = static_cast<DWORD>(status.st_nlink);
    const auto index = static_cast<std::uint64_t>(status.st_ino);
    answer.nFileIndexHigh = static_cast<DWORD>(index >> 32);
    answer.nFileIndexLow = static_cast<DWORD>(index);
    *information = answer;
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}

BOOL SetFileInformationByHandle(HANDLE file, FILE_INFO_BY_HANDLE_CLASS informationClass,
                                LPVOID information, DWORD size) {
    delayCall();
    const TableLock lock(tableLock());
    OpenFile* open = findOpenFile(file);
    if (open == nullptr) return fail(ERROR_INVALID_HANDLE);
    if (informationClass != FileDispositionInfo || information == nullptr ||
        size < sizeof(FILE_DISPOSITION_INFO))
        return fail(ERROR_INVALID_PARAMETER);
    if (!static_cast<const FILE_DISPOSITION_INFO*>(information)->DeleteFile)
        return fail(ERROR_NOT_SUPPORTED);
    if (!(open->access & DELETE)) return fail(ERROR_ACCESS_DENIED);
    identify(*open);
    // The handle's own file only: a path that names another file by now is left alone.
    struct stat status;
    if (lstat(open->path.c_str(), &status) != 0 || status.st_dev != open->device ||
        status.st_ino != open->inode)
        return fail(ERROR_FILE_NOT_FOUND);
    if (isReadOnly(status) || standin::writesDenied(open->path)) return fail(ERROR_ACCESS_DENIED);
    if (S_ISDIR(status.st_mode)) {
        if (rmdir(open->path.c_str()) != 0)
            return fail(errno == ENOTEMPTY || errno == EEXIST ? ERROR_DIR_NOT_EMPTY
                                                              : standin::errorFromErrno(errno));
    } else if (unlink(open->path.c_str()) != 0) {
        return fail(standin::errorFromErrno(errno));
    }
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}

BOOL GetFileTime(HANDLE file, LPFILETIME creationTime, LPFILETIME lastAccessTime,
                 LPFILETIME lastWriteTime) {
    const TableLock lock(tableLock());
    OpenFile* open = findOpenFile(file);
    if (!open) return fail(ERROR_INVALID_HANDLE);
    struct stat status;
    if (fstat(open->descriptor, &status) != 0) return fail(standin::errorFromErrno(errno));
    if (creationTime) {
        struct timespec born;
        if (!birthTime(open->descriptor, born)) return fail(ERROR_NOT_SUPPORTED);
        *creationTime = fileTimeFrom(born);
    }
    if (lastAccessTime) *lastAccessTime = fileTimeFrom(status.st_atim);
    if (lastWriteTime) *lastWriteTime = fileTimeFrom(status.st_mtim);
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}

BOOL SetFileTime(HANDLE file, const FILETIME* creationTime, const FILETIME* lastAccessTime,
                 const FILETIME* lastWriteTime) {
    delayCall();
    std::unique_lock<std::recursive_mutex> lock(tableLock());
    OpenFile* open = findOpenFile(file);
    if (!open) return fail(ERROR_INVALID_HANDLE);
    // Setting times needs write access to the handle; reading access alone is refused.
    if (!(open->access & GENERIC_WRITE)) return fail(ERROR_ACCESS_DENIED);
    if (refused(creationTime) || refused(lastAccessTime) || refused(lastWriteTime))
        return fail(ERROR_INVALID_PARAMETER);
    // POSIX keeps no settable creation time: refuse rather than pretend it was set.
    if (changes(creationTime)) return fail(ERROR_NOT_SUPPORTED);
    const struct timespec times[2] = {timespecFrom(lastAccessTime), timespecFrom(lastWriteTime)};
    const int descriptor = open->descriptor;
    lock.unlock();
    if (futimens(descriptor, times) != 0) return fail(standin::errorFromErrno(errno));
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}

HANDLE GetStdHandle(DWORD which) {
    const TableLock lock(tableLock());
    if (which != STD_OUTPUT_HANDLE && which != STD_ERROR_HANDLE)
        return failOpen(ERROR_INVALID_PARAMETER);
    const int descriptor = dup(which == STD_OUTPUT_HANDLE ? 1 : 2);
    if (descriptor < 0) return failOpen(standin::errorFromErrno(errno));
    struct stat opened;
    fstat(descriptor, &opened);
    const uintptr_t handle = nextHandleValue();
    openFiles()[handle] = OpenFile{descriptor,    "",
                                   opened.st_dev, opened.st_ino,
                                   GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                   false};
    SetLastError(ERROR_SUCCESS);
    return reinterpret_cast<HANDLE>(handle);
}

BOOL AttachConsole(DWORD) {
    return fail(ERROR_INVALID_HANDLE);
}
