// The run-time's stat and utime for the POSIX stand-in (see platform/runtime.h). The creation
// field is the birth time where the file system records one, else the POSIX status-change
// time, the closest thing POSIX has.
#include "platform/runtime.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <string>

#include "platform/posix/standin.h"
#include "platform/utf.h"
#include "platform/win32.h"

namespace {

using standin::TICKS_1601_TO_1970;
using standin::TICKS_PER_SECOND;

FILETIME fileTimeOf(std::int64_t seconds) {
    const std::uint64_t ticks =
        static_cast<std::uint64_t>(seconds * TICKS_PER_SECOND + TICKS_1601_TO_1970);
    FILETIME result;
    result.dwLowDateTime = static_cast<DWORD>(ticks);
    result.dwHighDateTime = static_cast<DWORD>(ticks >> 32);
    return result;
}

}  // namespace

bool platform::runtimeStat(const WCHAR* path, RuntimeFileTimes& times) {
    const std::string posix = standin::posixPath(utf::fromTerminatedUtf16(path).c_str());
    struct stat status;
    if (posix.empty() || stat(posix.c_str(), &status) != 0) return false;
    times.creation = status.st_ctime;
    struct statx extended;
    // statx can succeed without knowing a birth time, so the mask bit is tested as well. If either
    // test fails, the status-change time stored above stays.
    if (statx(AT_FDCWD, posix.c_str(), 0, STATX_BTIME, &extended) == 0 &&
        (extended.stx_mask & STATX_BTIME))
        times.creation = extended.stx_btime.tv_sec;
    times.modification = status.st_mtime;
    times.access = status.st_atime;
    return true;
}

bool platform::runtimeUtime(const WCHAR* path, std::int64_t accessTime,
                            std::int64_t modificationTime) {
    HANDLE file = CreateFileW(path, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    const FILETIME access = fileTimeOf(accessTime);
    const FILETIME modification = fileTimeOf(modificationTime);
    // The null argument leaves the creation time as it is. The result is kept in a variable so
    // that the handle is closed on success and on failure alike.
    const bool done = SetFileTime(file, nullptr, &access, &modification) != FALSE;
    CloseHandle(file);
    return done;
}
