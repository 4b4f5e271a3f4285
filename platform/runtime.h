#pragma once
// The language run-time's POSIX-style stat and utime calls, which the file layer falls back on
// when the Win32 route to a file's times fails. On Windows they are the C run-time's _stat and
// _utime; elsewhere the stand-in's (platform/posix/runtime.cpp), which sets times through a
// handle opened for writing with full sharing, as the run-time does, so that sharing and the
// read-only attribute refuse it where they would refuse the run-time on Windows.
// Times are seconds since 1970-01-01 UTC. Paths are UTF-16, as the wide calls take them (the
// path seam in io/ converts).

#include <cstdint>

#include "platform/win32.h"

namespace platform {

struct RuntimeFileTimes {
    std::int64_t creation;  // the st_ctime field, which holds the creation time on Windows
    std::int64_t modification;
    std::int64_t access;
};

bool runtimeStat(const WCHAR* path, RuntimeFileTimes& times);
bool runtimeUtime(const WCHAR* path, std::int64_t accessTime, std::int64_t modificationTime);

}  // namespace platform

#ifdef _WIN32
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/utime.h>

inline bool platform::runtimeStat(const WCHAR* path, RuntimeFileTimes& times) {
    struct _stat status;
    if (_wstat(path, &status) != 0) return false;
    times.creation = status.st_ctime;
    times.modification = status.st_mtime;
    times.access = status.st_atime;
    return true;
}

inline bool platform::runtimeUtime(const WCHAR* path, std::int64_t accessTime,
                                   std::int64_t modificationTime) {
    struct _utimbuf times;
    times.actime = static_cast<time_t>(accessTime);
    times.modtime = static_cast<time_t>(modificationTime);
    return _wutime(path, &times) == 0;
}
#endif
