// io::File: contents through a Win32 handle; every failure names the file's path.
#include "io/file.h"

#include "errors/io_exception.h"
#include "io/file_name_calls.h"
#include "io/file_time.h"

namespace io {

namespace {

// Opens, reads, writes, grows, deletes and re-times one file through handle_, with the name kept
// in the Entry base. The overloads that take a path store it before opening, so the messages built
// from path() name the new file. A successful opening replaces handle_, which the read, write,
// position and size calls then use without testing it. The time methods do test it, and go by path
// when no handle is held.
const char* const CANNOT_OPEN = "io::File::open() cannot open ";
const char* const CANNOT_CREATE = "io::File::create() cannot create ";
const char* const CANNOT_CLOSE = "io::File::close() cannot close ";
const char* const CANNOT_READ = "io::File::read() cannot read from ";
const char* const CANNOT_WRITE = "io::File::write() cannot write to ";
const char* const CANNOT_TELL = "io::File::tell() cannot get the position of ";
const char* const CANNOT_SIZE = "io::File::size() cannot determine the size of ";
const char* const CANNOT_TRUNCATE =
    "io::File::resize() io::File::resize() cannot truncate its file";
const char* const CANNOT_DELETE = "io::File::unlink() cannot delete ";

}  // namespace

// The inner open() is virtual, so a derived class that overrides the version without arguments
// changes this one too.
void File::open(const std::string& path) {
    setPath(path);
    open();
}

void File::open() {
    handle_ = filenamecalls::createFile(path(), GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING, 0);
    if (handle_ == INVALID_HANDLE_VALUE) {
        // The code is saved before the message is built, because allocating the string may change
        // the thread's last error.
        const DWORD error = GetLastError();
        generic::raise<InputException>(CANNOT_OPEN + path(), error);
    }
}

void File::create(const std::string& path) {
    setPath(path);
    create();
}

void File::create() {
    // Sharing 0 keeps other openers out until close(). CREATE_ALWAYS sets ERROR_ALREADY_EXISTS
    // even when it succeeds in emptying an existing file, so the handle decides about failure, not
    // the last error.
    handle_ = filenamecalls::createFile(path(), GENERIC_READ | GENERIC_WRITE, 0, CREATE_ALWAYS, 0);
    if (handle_ == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        generic::raise<OutputException>(CANNOT_CREATE + path(), error);
    }
}

// CREATE_NEW makes the call itself fail when anything has the name. Asking first and then
// creating would not do: the existence test follows a link to where it points, finds nothing
// behind a dangling one, and the creation would then write through the link.
void File::createNew(const std::string& path) {
    setPath(path);
    handle_ = filenamecalls::createFile(path, GENERIC_READ | GENERIC_WRITE, 0, CREATE_NEW, 0);
    if (handle_ != INVALID_HANDLE_VALUE) return;
    const DWORD error = GetLastError();
    // A taken name gets its own exception type; other causes, such as a missing folder, fall
    // through to the general one.
    if (error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS)
        generic::raise<NameTakenException>(CANNOT_CREATE + path, error);
    generic::raise<OutputException>(CANNOT_CREATE + path, error);
}

void File::close() {
    if (!isOpen()) return;
    const BOOL closed = CloseHandle(handle_);
    // Reset before the check, so that a failed close still leaves the object closed and a second
    // close() cannot hit a handle value that Windows has since reused.
    handle_ = INVALID_HANDLE_VALUE;
    if (closed != 1) {
        const DWORD error = GetLastError();
        generic::raise<Exception>(CANNOT_CLOSE + path(), error);
    }
}

std::uint32_t File::read(void* buffer, std::uint32_t count) {
    if (count == 0) return 0;
    DWORD done = 0;
    if (!ReadFile(handle_, buffer, count, &done, nullptr)) {
        const DWORD error = GetLastError();
        generic::raise<InputException>(CANNOT_READ + path(), error);
    }
    // The end of the file is a success with fewer bytes: asking for 100 with 30 left returns 30,
    // and the next call returns 0.
    return done;
}

std::uint32_t File::readAt(std::uint64_t position, void* buffer, std::uint32_t count) {
    if (count == 0) return 0;
    OVERLAPPED at{};
    at.Offset = static_cast<DWORD>(position);
    at.OffsetHigh = static_cast<DWORD>(position >> 32);
    DWORD done = 0;
    if (!ReadFile(handle_, buffer, count, &done, &at)) {
        const DWORD error = GetLastError();
        if (error == ERROR_HANDLE_EOF) return 0;
        generic::raise<InputException>(CANNOT_READ + path(), error);
    }
    return done;
}

// A write that reports fewer bytes than asked has lost data (a full disk, typically): it is a
// failure like any other, never a quiet success.
void File::write(const void* buffer, std::uint32_t count) {
    if (buffer == nullptr || count == 0) return;
    DWORD done = 0;
    if (!WriteFile(handle_, buffer, count, &done, nullptr)) {
        const DWORD error = GetLastError();
        generic::raise<OutputException>(CANNOT_WRITE + path(), error);
    }
    // A short write that the call reports as done has found the disk full.
    if (done != count) generic::raise<OutputException>(CANNOT_WRITE + path(), ERROR_DISK_FULL);
}

std::uint64_t File::tell() {
    // Moving by 0 from the current position changes nothing and returns where the pointer stands.
    const DWORD position = SetFilePointer(handle_, 0, nullptr, FILE_CURRENT);
    if (position == INVALID_SET_FILE_POINTER) {
        const DWORD error = GetLastError();
        generic::raise<Exception>(CANNOT_TELL + path(), error);
    }
    return position;
}

std::uint64_t File::size() {
    const DWORD size = GetFileSize(handle_, nullptr);
    if (size == INVALID_FILE_SIZE) {
        const DWORD error = GetLastError();
        generic::raise<Exception>(CANNOT_SIZE + path(), error);
    }
    return size;
}

void File::resize(std::uint64_t newSize) {
    if (!isOpen()) return;
    // Growth counts from the position, not from the size: at position 10 with newSize 13, bytes
    // 10, 11 and 12 are written and the position ends at 13. An equal newSize writes nothing.
    const std::uint64_t position = tell();
    if (newSize < position) generic::raise<Exception>(CANNOT_TRUNCATE);
    for (std::uint64_t written = position; written < newSize; ++written) write(&FILL_BYTE, 1);
}

void File::unlink() {
    // Handles opened here do not share deletion, so the file's own handle must go first. If
    // close() throws, the deletion is not attempted.
    if (isOpen()) close();
    if (!filenamecalls::deleteFile(path())) {
        const DWORD error = GetLastError();
        generic::raise<Exception>(CANNOT_DELETE + path(), error);
    }
}

std::uint64_t File::fileTimeByHandle(Time time) const {
    if (!isOpen()) return fileTimeByPath(time);
    std::uint64_t fileTime = 0;
    if (!readTime(handle_, time, fileTime)) throwGetTimeFailure(time);
    return fileTime;
}

void File::setFileTimeByHandle(Time time, std::uint64_t fileTime) {
    if (!isOpen()) return setFileTimeByPath(time, fileTime);
    if (!writeTime(handle_, time, fileTime)) throwSetTimeFailure(time);
}

void File::setAccessAndModificationFileTimes(const std::uint64_t* access,
                                             const std::uint64_t* modification) {
    if (access == nullptr && modification == nullptr) return;
    // A handle opened just for this call stays local and never enters handle_, so isOpen() can
    // still tell below whether it has to be closed here.
    const HANDLE handle = isOpen() ? handle_ : openForTimes(true);
    // The 0 for an absent time is never used: SetFileTime gets a null pointer in its place and
    // leaves that time unchanged.
    const FILETIME accessValue = toFileTime(access ? *access : 0);
    const FILETIME modificationValue = toFileTime(modification ? *modification : 0);
    const bool done = SetFileTime(handle, nullptr, access ? &accessValue : nullptr,
                                  modification ? &modificationValue : nullptr) != FALSE;
    if (!isOpen()) CloseHandle(handle);
    if (!done) throwSetTimeFailure(modification ? Time::Modification : Time::Access);
}

// The single-time accessors from here on differ in the Time they pass and the direction; the
// choice between handle and path is made in the two ByHandle methods.
void File::setCreationFileTime(std::uint64_t fileTime) {
    setFileTimeByHandle(Time::Creation, fileTime);
}
std::uint64_t File::creationFileTime() const {
    return fileTimeByHandle(Time::Creation);
}
void File::setModificationFileTime(std::uint64_t fileTime) {
    setFileTimeByHandle(Time::Modification, fileTime);
}
std::uint64_t File::modificationFileTime() const {
    return fileTimeByHandle(Time::Modification);
}
void File::setAccessFileTime(std::uint64_t fileTime) {
    setFileTimeByHandle(Time::Access, fileTime);
}
std::uint64_t File::accessFileTime() const {
    return fileTimeByHandle(Time::Access);
}

}  // namespace io
