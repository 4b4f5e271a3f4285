// The UTF-16 ("W") file, folder and module calls of the stand-in. POSIX paths are UTF-8, so
// each call converts its name to UTF-8, makes the ANSI call of the stand-in, and converts an
// answer back. Lengths in and out count UTF-16 units, as on Windows.
#include <string>
#include <vector>

#include "platform/utf.h"
#include "platform/win32.h"

namespace {

std::string utf8(LPCWSTR text) { return utf::fromTerminatedUtf16(text); }

// Copies an answer into a buffer of `size` units the way the folder queries do: the length
// without the NUL, or the size needed (NUL included) when it does not fit.
DWORD answer(const std::u16string& text, LPWSTR buffer, DWORD size) {
    if (buffer == nullptr || text.size() + 1 > size) return static_cast<DWORD>(text.size() + 1);
    text.copy(buffer, text.size());
    buffer[text.size()] = 0;
    return static_cast<DWORD>(text.size());
}

// Runs an ANSI query into a buffer large enough for any answer, or gives its failure (0).
template <typename Query>
bool ansiAnswer(Query query, std::u16string& text) {
    std::vector<char> buffer(4096);
    const DWORD length = query(buffer.data(), static_cast<DWORD>(buffer.size()));
    if (length == 0 || length >= buffer.size()) return false;
    return utf::toUtf16(std::string(buffer.data(), length), text);
}

template <typename Query>
DWORD wideQuery(Query query, LPWSTR buffer, DWORD size) {
    std::u16string text;
    if (!ansiAnswer(query, text)) return 0;
    return answer(text, buffer, size);
}

}  // namespace

HANDLE CreateFileW(LPCWSTR fileName, DWORD desiredAccess, DWORD shareMode,
                   LPSECURITY_ATTRIBUTES securityAttributes, DWORD creationDisposition,
                   DWORD flagsAndAttributes, HANDLE templateFile) {
    if (fileName == nullptr) return CreateFileA(nullptr, desiredAccess, shareMode,
                                                securityAttributes, creationDisposition,
                                                flagsAndAttributes, templateFile);
    return CreateFileA(utf8(fileName).c_str(), desiredAccess, shareMode, securityAttributes,
                       creationDisposition, flagsAndAttributes, templateFile);
}

BOOL DeleteFileW(LPCWSTR fileName) {
    return fileName == nullptr ? DeleteFileA(nullptr) : DeleteFileA(utf8(fileName).c_str());
}

DWORD GetFileAttributesW(LPCWSTR fileName) { return GetFileAttributesA(utf8(fileName).c_str()); }

BOOL SetFileAttributesW(LPCWSTR fileName, DWORD fileAttributes) {
    return SetFileAttributesA(utf8(fileName).c_str(), fileAttributes);
}

BOOL CreateDirectoryW(LPCWSTR pathName, LPSECURITY_ATTRIBUTES securityAttributes) {
    return CreateDirectoryA(utf8(pathName).c_str(), securityAttributes);
}

DWORD GetFullPathNameW(LPCWSTR fileName, DWORD bufferLength, LPWSTR buffer, LPWSTR* filePart) {
    if (fileName == nullptr || *fileName == 0) return GetFullPathNameA(nullptr, 0, nullptr, nullptr);
    const std::string name = utf8(fileName);
    std::u16string full;
    const auto query = [&](LPSTR into, DWORD size) {
        return GetFullPathNameA(name.c_str(), size, into, nullptr);
    };
    if (!ansiAnswer(query, full)) return 0;
    const DWORD length = answer(full, buffer, bufferLength);
    if (length == full.size() && filePart != nullptr) {
        const std::size_t lastSeparator = full.find_last_of(u'\\');
        *filePart = lastSeparator + 1 == full.size() ? nullptr : buffer + lastSeparator + 1;
    }
    return length;
}

DWORD GetModuleFileNameW(HMODULE module, LPWSTR fileName, DWORD size) {
    std::u16string path;
    const auto query = [&](LPSTR into, DWORD room) { return GetModuleFileNameA(module, into, room); };
    if (size == 0 || !ansiAnswer(query, path)) return 0;
    // Cut to size - 1 units, answering size, when it does not fit, as Windows does.
    if (path.size() + 1 > size) {
        path.copy(fileName, size - 1);
        fileName[size - 1] = 0;
        return size;
    }
    return answer(path, fileName, size);
}

HMODULE LoadLibraryW(LPCWSTR fileName) { return LoadLibraryA(utf8(fileName).c_str()); }

DWORD GetCurrentDirectoryW(DWORD bufferLength, LPWSTR buffer) {
    return wideQuery([](LPSTR into, DWORD size) { return GetCurrentDirectoryA(size, into); },
                     buffer, bufferLength);
}

UINT GetWindowsDirectoryW(LPWSTR buffer, UINT size) {
    return wideQuery([](LPSTR into, DWORD room) { return GetWindowsDirectoryA(into, room); },
                     buffer, size);
}

UINT GetSystemDirectoryW(LPWSTR buffer, UINT size) {
    return wideQuery([](LPSTR into, DWORD room) { return GetSystemDirectoryA(into, room); },
                     buffer, size);
}

DWORD GetTempPathW(DWORD bufferLength, LPWSTR buffer) {
    return wideQuery([](LPSTR into, DWORD size) { return GetTempPathA(size, into); }, buffer,
                     bufferLength);
}

BOOL CreateProcessW(LPCWSTR applicationName, LPWSTR commandLine,
                    LPSECURITY_ATTRIBUTES processAttributes, LPSECURITY_ATTRIBUTES threadAttributes,
                    BOOL inheritHandles, DWORD creationFlags, LPVOID environment,
                    LPCWSTR currentDirectory, LPSTARTUPINFOW, LPPROCESS_INFORMATION processInformation) {
    const std::string program = utf8(applicationName);
    std::string line = utf8(commandLine);
    const std::string folder = utf8(currentDirectory);
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    return CreateProcessA(applicationName != nullptr ? program.c_str() : nullptr,
                          commandLine != nullptr ? &line[0] : nullptr, processAttributes,
                          threadAttributes, inheritHandles, creationFlags, environment,
                          currentDirectory != nullptr ? folder.c_str() : nullptr, &startup,
                          processInformation);
}
