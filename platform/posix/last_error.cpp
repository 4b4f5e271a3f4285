// The last-error value of the stand-in: one per thread, as on Windows.
#include "platform/posix/last_error.h"

#include <cerrno>
#include <cstring>

namespace {
// A failure on one thread does not overwrite the value another is about to read; a thread that has
// set nothing reads ERROR_SUCCESS.
thread_local DWORD lastError = ERROR_SUCCESS;
}

DWORD GetLastError() {
    return lastError;
}

void SetLastError(DWORD errorCode) {
    lastError = errorCode;
}

DWORD FormatMessageA(DWORD flags, const void*, DWORD messageId, DWORD, char* buffer, DWORD size,
                     void*) {
    int error = 0;
    switch (messageId) {
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND: error = ENOENT; break;
        case ERROR_ACCESS_DENIED: error = EACCES; break;
        case ERROR_SHARING_VIOLATION: error = EBUSY; break;
        case ERROR_WRITE_PROTECT: error = EROFS; break;
        case ERROR_HANDLE_DISK_FULL:
        case ERROR_DISK_FULL: error = ENOSPC; break;
        case ERROR_FILE_EXISTS:
        case ERROR_ALREADY_EXISTS: error = EEXIST; break;
        default: break;
    }
    // `error` is still 0 for a code with no case above, so ERROR_INVALID_HANDLE, for one, yields
    // no text.
    if ((flags & FORMAT_MESSAGE_FROM_SYSTEM) == 0 || error == 0 || buffer == nullptr) return 0;
    const char* text = std::strerror(error);
    const std::size_t length = std::strlen(text);
    // The 3 covers carriage return, line feed and terminator, while the returned length leaves out
    // the terminator: a text of 25 characters needs a size of 28 and returns 27.
    if (length + 3 > size) return 0;
    std::memcpy(buffer, text, length);
    std::memcpy(buffer + length, "\r\n", 3);
    return static_cast<DWORD>(length + 2);
}
