// Module, library and folder calls of the stand-in (see module.h).
#include "platform/posix/module.h"

#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/posix/last_error.h"
#include "platform/posix/standin.h"

namespace {

// Any non-null value will do: nothing looks inside a module handle.
char ownModule;

constexpr DWORD ERROR_FILE_NOT_FOUND_CODE = 2;
constexpr DWORD ERROR_PROC_NOT_FOUND_CODE = 127;
constexpr DWORD ERROR_ENVVAR_NOT_FOUND_CODE = 203;

std::string systemForm(std::string path) {
    for (char& c : path)
        if (c == '/') c = '\\';
    return path;
}

// Copies text into a buffer of `size` bytes the way the folder queries do.
DWORD answer(const std::string& text, LPSTR buffer, DWORD size) {
    // The buffer is left untouched unless text and NUL both fit, so a caller tells success by a
    // result below `size`. For "\tmp\" (5 characters) a size of 5 answers 6 and writes nothing,
    // while a size of 6 copies 6 bytes and answers 5.
    if (buffer == nullptr || text.size() + 1 > size) return static_cast<DWORD>(text.size() + 1);
    std::memcpy(buffer, text.c_str(), text.size() + 1);
    return static_cast<DWORD>(text.size());
}

// An empty WINDIR counts as unset. The pointer refers to the environment's own storage, so callers
// turn it into a string at once.
const char* windowsFolder() {
    const char* folder = std::getenv("WINDIR");
    return folder != nullptr && *folder != '\0' ? folder : nullptr;
}

}  // namespace

HMODULE GetModuleHandleA(LPCSTR moduleName) {
    if (moduleName == nullptr) return &ownModule;
    SetLastError(ERROR_FILE_NOT_FOUND_CODE);
    return nullptr;
}

DWORD GetModuleFileNameA(HMODULE module, LPSTR fileName, DWORD size) {
    if (module != nullptr && module != &ownModule) {
        SetLastError(ERROR_FILE_NOT_FOUND_CODE);
        return 0;
    }
    char target[PATH_MAX];
    // readlink writes no NUL, so the string below is built from the length it returned.
    ssize_t length = readlink("/proc/self/exe", target, sizeof target - 1);
    // A size of 0 has to leave here, because the cut below computes size - 1, which would wrap
    // around.
    if (length <= 0 || size == 0) return 0;
    std::string path = systemForm(std::string(target, static_cast<std::size_t>(length)));
    // With a 10-character path and a size of 8, 7 characters and a NUL are written and 8 is
    // returned. A result equal to `size` therefore means a cut path, since a path that fits
    // answers less.
    if (path.size() + 1 > size) {
        std::memcpy(fileName, path.data(), size - 1);
        fileName[size - 1] = '\0';
        return size;
    }
    std::memcpy(fileName, path.c_str(), path.size() + 1);
    return static_cast<DWORD>(path.size());
}

HMODULE LoadLibraryA(LPCSTR) {
    SetLastError(ERROR_FILE_NOT_FOUND_CODE);
    return nullptr;
}

FARPROC GetProcAddress(HMODULE, LPCSTR) {
    SetLastError(ERROR_PROC_NOT_FOUND_CODE);
    return nullptr;
}

DWORD GetCurrentDirectoryA(DWORD bufferLength, LPSTR buffer) {
    char folder[PATH_MAX];
    if (getcwd(folder, sizeof folder) == nullptr) {
        SetLastError(standin::errorFromErrno(errno));
        return 0;
    }
    return answer(systemForm(folder), buffer, bufferLength);
}

UINT GetWindowsDirectoryA(LPSTR buffer, UINT size) {
    const char* folder = windowsFolder();
    if (folder == nullptr) {
        SetLastError(ERROR_ENVVAR_NOT_FOUND_CODE);
        return 0;
    }
    return answer(systemForm(folder), buffer, size);
}

UINT GetSystemDirectoryA(LPSTR buffer, UINT size) {
    const char* folder = windowsFolder();
    if (folder == nullptr) {
        SetLastError(ERROR_ENVVAR_NOT_FOUND_CODE);
        return 0;
    }
    return answer(systemForm(std::string(folder) + "/system32"), buffer, size);
}

DWORD GetTempPathA(DWORD bufferLength, LPSTR buffer) {
    const char* folder = std::getenv("TMPDIR");
    std::string path = folder != nullptr && *folder != '\0' ? folder : "/tmp";
    // back() needs a non-empty string, which the "/tmp" fallback for an unset or empty TMPDIR
    // guarantees. "/var/tmp" ends up as "\var\tmp\".
    if (path.back() != '/') path += '/';
    return answer(systemForm(path), buffer, bufferLength);
}

DWORD ExpandEnvironmentStringsA(LPCSTR source, LPSTR destination, DWORD size) {
    if (source == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    const std::string text = source;
    std::string expanded;
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t open = text.find('%', at);
        // Without an opening percent sign `close` becomes npos too, so the one test below covers
        // both plain text and a lone percent sign, and copies the rest unchanged.
        const std::size_t close = open == std::string::npos ? open : text.find('%', open + 1);
        if (close == std::string::npos) {
            expanded += text.substr(at);
            break;
        }
        expanded += text.substr(at, open - at);
        const std::string name = text.substr(open + 1, close - open - 1);
        // An empty name ("%%") is handled like a variable that is not set. Values are appended
        // without being scanned, so percent signs inside them are not expanded again.
        const char* value = name.empty() ? nullptr : std::getenv(name.c_str());
        if (value != nullptr) {
            expanded += value;
            at = close + 1;
        } else {
            // The closing percent sign may open the next reference.
            expanded += text.substr(open, close - open);
            // Continuing at the closing sign rather than after it lets it serve twice: with A
            // unset and B set to "x", "%A%B%" first yields "%A", then reads "%B%" and ends as
            // "%Ax". `close` lies beyond `at`, so the loop still advances.
            at = close;
        }
    }
    const DWORD needed = static_cast<DWORD>(expanded.size() + 1);
    // The return value is the same whether or not the copy happened, so callers must compare it
    // with `size`.
    if (destination != nullptr && needed <= size)
        std::memcpy(destination, expanded.c_str(), needed);
    SetLastError(ERROR_SUCCESS);
    return needed;
}
