// io::Entry: times and attributes by path. The seconds forms go through the virtual file-time
// operations, so io::File's handle-based versions serve them too.
#include "io/entry.h"

#include "errors/io_exception.h"
#include "io/file_name_calls.h"
#include "io/file_time.h"

namespace io {

namespace {

// Reads and sets the times and attributes of whatever path_ names, opening it afresh for each time
// operation. A seconds call goes to the virtual file-time operation for its Time value, which in
// this class opens a handle, makes one Win32 call and closes the handle; only when that throws
// io::Exception does the run-time route take over. Attribute calls need no handle: the single-bit
// ones read the mask, test or change one bit and throw on failure, while the whole-mask ones drop
// the result. The texts below are message beginnings, to which the path is appended.
const char* const CANNOT_OPEN = "cannot open ";
const char* const CANNOT_GET_CREATION_TIME = "cannot get the creation time of ";
const char* const CANNOT_GET_ACCESS_TIME = "cannot get the access time of ";
const char* const CANNOT_GET_MODIFICATION_TIME = "cannot get the modification time of ";
const char* const CANNOT_SET_CREATION_TIME = "cannot set the creation time of ";
const char* const CANNOT_SET_ACCESS_TIME = "cannot set the access time of ";
const char* const CANNOT_SET_MODIFICATION_TIME = "cannot set the modification time of ";
const char* const CANNOT_GET_ATTRIBUTES = "cannot get the attributes of ";
const char* const CANNOT_SET_ATTRIBUTES = "cannot set the attributes of ";

// A file time before 1970 wraps around in the unsigned subtraction; the result is then cut to
// 32 bits like any other.
std::uint32_t secondsFromFileTime(std::uint64_t fileTime) {
    // Division drops the part of a second: 1.9999999 s after the epoch gives 1. The cast keeps the
    // low 32 bits, so 2^32 seconds after 1970 reads as 0 again.
    return static_cast<std::uint32_t>((fileTime - TICKS_1601_TO_1970) / TICKS_PER_SECOND);
}

std::uint64_t fileTimeFromSeconds(std::uint32_t seconds) {
    // Widened before the addition, so the sum is not cut to 32 bits. Even the largest input,
    // 4294967295, stays far below the 64-bit limit after the multiplication. The result is a whole
    // second, so a time read as seconds and set back loses its fraction.
    return (static_cast<std::uint64_t>(seconds) + SECONDS_1601_TO_1970) * TICKS_PER_SECOND;
}

std::string withoutTrailingBackslash(const std::string& path) {
    // The empty test must come first, because back() on an empty string is undefined. One
    // backslash goes at most: a path ending in two keeps one, and a lone backslash becomes the
    // empty path. Forward slashes stay.
    if (!path.empty() && path.back() == '\\') return path.substr(0, path.size() - 1);
    return path;
}

}  // namespace

Entry::Entry(const std::string& path) : path_(withoutTrailingBackslash(path)) {}

bool Entry::exists() const {
    // Folders count as existing too. A path whose attributes cannot be read for whatever reason is
    // reported as absent.
    return filenamecalls::attributesOf(path_) != INVALID_FILE_ATTRIBUTES;
}

HANDLE Entry::openForTimes(bool forWriting) const {
    // One access right per call: setting a time needs write access, reading one does not ask for
    // it. The caller owns the returned handle and must close it.
    HANDLE handle = filenamecalls::openForTimes(path_, forWriting ? GENERIC_WRITE : GENERIC_READ);
    if (handle == INVALID_HANDLE_VALUE) {
        // Taken before the message is joined, since building the string may allocate and so change
        // the thread's last error.
        const DWORD error = GetLastError();
        generic::raise<Exception>(CANNOT_OPEN + path_, error);
    }
    return handle;
}

bool Entry::readTime(HANDLE handle, Time time, std::uint64_t& fileTime) {
    // Zeroed so that a failed call yields a defined fileTime. Callers must go by the returned
    // bool, because 0 is also what a failure leaves there.
    FILETIME value{0, 0};
    // A null pointer tells Win32 that this time is not wanted, so exactly one of the three
    // arguments receives value.
    const BOOL done = GetFileTime(handle, time == Time::Creation ? &value : nullptr,
                                  time == Time::Access ? &value : nullptr,
                                  time == Time::Modification ? &value : nullptr);
    fileTime = fromFileTime(value);
    return done != FALSE;
}

bool Entry::writeTime(HANDLE handle, Time time, std::uint64_t fileTime) {
    const FILETIME value = toFileTime(fileTime);
    // Null leaves a time as it is, so setting one time never disturbs the other two.
    return SetFileTime(handle, time == Time::Creation ? &value : nullptr,
                       time == Time::Access ? &value : nullptr,
                       time == Time::Modification ? &value : nullptr) != FALSE;
}

void Entry::throwGetTimeFailure(Time time) const {
    const DWORD error = GetLastError();
    // The cases have no break because raise does not return. Modification leaves the switch
    // instead, so the function ends in a raise for any value of time and keeps its noreturn
    // promise.
    switch (time) {
        case Time::Creation: generic::raise<Exception>(CANNOT_GET_CREATION_TIME + path_, error);
        case Time::Access: generic::raise<Exception>(CANNOT_GET_ACCESS_TIME + path_, error);
        case Time::Modification: break;
    }
    generic::raise<Exception>(CANNOT_GET_MODIFICATION_TIME + path_, error);
}

void Entry::throwSetTimeFailure(Time time) const {
    const DWORD error = GetLastError();
    // Same shape as throwGetTimeFailure: the last raise stands outside the switch so that no path
    // returns.
    switch (time) {
        case Time::Creation: generic::raise<Exception>(CANNOT_SET_CREATION_TIME + path_, error);
        case Time::Access: generic::raise<Exception>(CANNOT_SET_ACCESS_TIME + path_, error);
        case Time::Modification: break;
    }
    generic::raise<Exception>(CANNOT_SET_MODIFICATION_TIME + path_, error);
}

std::uint64_t Entry::fileTimeByPath(Time time) const {
    HANDLE handle = openForTimes(false);
    std::uint64_t fileTime = 0;
    const bool done = readTime(handle, time, fileTime);
    // Closed before the result is looked at, so the throw below cannot leak the handle.
    CloseHandle(handle);
    if (!done) throwGetTimeFailure(time);
    return fileTime;
}

void Entry::setFileTimeByPath(Time time, std::uint64_t fileTime) {
    HANDLE handle = openForTimes(true);
    const bool done = writeTime(handle, time, fileTime);
    // As in fileTimeByPath, the handle is gone before a failure is thrown.
    CloseHandle(handle);
    if (!done) throwSetTimeFailure(time);
}

void Entry::setCreationFileTime(std::uint64_t fileTime) {
    setFileTimeByPath(Time::Creation, fileTime);
}
std::uint64_t Entry::creationFileTime() const {
    return fileTimeByPath(Time::Creation);
}
void Entry::setModificationFileTime(std::uint64_t fileTime) {
    setFileTimeByPath(Time::Modification, fileTime);
}
std::uint64_t Entry::modificationFileTime() const {
    return fileTimeByPath(Time::Modification);
}
void Entry::setAccessFileTime(std::uint64_t fileTime) {
    setFileTimeByPath(Time::Access, fileTime);
}
std::uint64_t Entry::accessFileTime() const {
    return fileTimeByPath(Time::Access);
}

// The virtual file-time operation for one time, so that overrides take part.
std::uint64_t Entry::fileTimeOf(Time time) const {
    switch (time) {
        case Time::Creation: return creationFileTime();
        case Time::Access: return accessFileTime();
        case Time::Modification: break;
    }
    return modificationFileTime();
}

void Entry::setFileTimeOf(Time time, std::uint64_t fileTime) {
    // There is no default: a new Time value would set nothing here, whereas fileTimeOf would
    // answer it with the modification time. Extend both together.
    switch (time) {
        case Time::Creation: setCreationFileTime(fileTime); return;
        case Time::Access: setAccessFileTime(fileTime); return;
        case Time::Modification: setModificationFileTime(fileTime); return;
    }
}

// When both the Win32 route and the run-time's stat fail there is no time to give: 0.
std::uint32_t Entry::secondsOf(Time time) const {
    try {
        return secondsFromFileTime(fileTimeOf(time));
    } catch (const Exception&) {
        platform::RuntimeFileTimes times{0, 0, 0};
        // Callers cannot tell this 0 from a real time of exactly 1970-01-01.
        if (!filenamecalls::runtimeTimes(path_, times)) return 0;
        switch (time) {
            case Time::Creation: return static_cast<std::uint32_t>(times.creation);
            case Time::Access: return static_cast<std::uint32_t>(times.access);
            case Time::Modification: break;
        }
        return static_cast<std::uint32_t>(times.modification);
    }
}

// The run-time's utime can only set the access and modification times together, so its
// fallback sets both; the creation time has no fallback.
void Entry::setSecondsOf(Time time, std::uint32_t seconds) {
    try {
        setFileTimeOf(time, fileTimeFromSeconds(seconds));
    } catch (const Exception&) {
        // The result is ignored, so a caller learns of a failure only by reading the time back.
        if (time != Time::Creation) filenamecalls::setRuntimeTimes(path_, seconds, seconds);
    }
}

void Entry::setCreationTime(std::uint32_t seconds) {
    setSecondsOf(Time::Creation, seconds);
}
std::uint32_t Entry::creationTime() const {
    return secondsOf(Time::Creation);
}
void Entry::setModificationTime(std::uint32_t seconds) {
    setSecondsOf(Time::Modification, seconds);
}
std::uint32_t Entry::modificationTime() const {
    return secondsOf(Time::Modification);
}
void Entry::setAccessTime(std::uint32_t seconds) {
    setSecondsOf(Time::Access, seconds);
}
std::uint32_t Entry::accessTime() const {
    return secondsOf(Time::Access);
}

void Entry::setNormal() {
    filenamecalls::setAttributesOf(path_, FILE_ATTRIBUTE_NORMAL);
}

void Entry::setAttributes(std::uint32_t mask) {
    // A mask of 0 leaves the attributes alone; clearing them is setNormal's task. Any other mask
    // replaces the whole set rather than adding to it.
    if (mask != 0) filenamecalls::setAttributesOf(path_, mask);
}

std::uint32_t Entry::attributes() const {
    // On failure this is INVALID_FILE_ATTRIBUTES, which has every bit set, so compare with it
    // before testing a bit.
    return filenamecalls::attributesOf(path_);
}

bool Entry::hasAttribute(DWORD bit) const {
    const DWORD mask = filenamecalls::attributesOf(path_);
    // Without this test a missing file would seem to have every attribute, as the failure value
    // has all bits set.
    if (mask == INVALID_FILE_ATTRIBUTES) {
        const DWORD error = GetLastError();
        generic::raise<Exception>(CANNOT_GET_ATTRIBUTES + path_, error);
    }
    return (mask & bit) != 0;
}

void Entry::changeAttribute(DWORD bit, bool on) {
    DWORD mask = filenamecalls::attributesOf(path_);
    if (mask == INVALID_FILE_ATTRIBUTES) {
        const DWORD error = GetLastError();
        generic::raise<Exception>(CANNOT_GET_ATTRIBUTES + path_, error);
    }
    // The other bits are carried over from the mask just read: 0x21 with bit 0x01 turned off
    // becomes 0x20. Reading and writing are two separate calls, so a change made by someone else
    // in between is overwritten.
    mask = on ? mask | bit : mask & ~bit;
    if (!filenamecalls::setAttributesOf(path_, mask)) {
        const DWORD error = GetLastError();
        generic::raise<Exception>(CANNOT_SET_ATTRIBUTES + path_, error);
    }
}

void Entry::setReadOnly(bool on) {
    changeAttribute(FILE_ATTRIBUTE_READONLY, on);
}
bool Entry::isReadOnly() const {
    return hasAttribute(FILE_ATTRIBUTE_READONLY);
}
void Entry::setArchive(bool on) {
    changeAttribute(FILE_ATTRIBUTE_ARCHIVE, on);
}
bool Entry::isArchive() const {
    return hasAttribute(FILE_ATTRIBUTE_ARCHIVE);
}
void Entry::setSystem(bool on) {
    changeAttribute(FILE_ATTRIBUTE_SYSTEM, on);
}
bool Entry::isSystem() const {
    return hasAttribute(FILE_ATTRIBUTE_SYSTEM);
}
void Entry::setHidden(bool on) {
    changeAttribute(FILE_ATTRIBUTE_HIDDEN, on);
}
bool Entry::isHidden() const {
    return hasAttribute(FILE_ATTRIBUTE_HIDDEN);
}

}  // namespace io
