// The UTF-16 ("W") file, folder and module calls of the stand-in. POSIX paths are UTF-8, so
// each call converts its name to UTF-8, makes the ANSI call of the stand-in, and converts an
// answer back. Lengths in and out count UTF-16 units, as on Windows.
#include <string>
#include <vector>

#include "platform/posix/standin.h"
#include "platform/utf.h"
#include "platform/win32.h"

namespace {

std::string utf8(LPCWSTR text) {
    return utf::fromTerminatedUtf16(text);
}

// Copies an answer into a buffer of `size` units the way the folder queries do: the length
// without the NUL, or the size needed (NUL included) when it does not fit.
DWORD answer(const std::u16string& text, LPWSTR buffer, DWORD size) {
    // Nothing is written here. "abc" with size 3 answers 4, the size needed; with size 4 it is
    // copied and answers 3. A result equal to the text's length therefore means that it was
    // written.
    if (buffer == nullptr || text.size() + 1 > size) return static_cast<DWORD>(text.size() + 1);
    text.copy(buffer, text.size());
    buffer[text.size()] = 0;
    return static_cast<DWORD>(text.size());
}

// Runs an ANSI query into a buffer large enough for its answer, once more with the size it
// asks for when it answers with one (a full name of any length), or gives its failure.
template <typename Query>
bool ansiAnswer(Query query, std::u16string& text) {
    std::vector<char> buffer(4096);
    DWORD length = query(buffer.data(), static_cast<DWORD>(buffer.size()));
    // An answer above the buffer's size is the size needed, NUL included: 5000 leads to a second
    // call with 5000 bytes, which should then answer 4999.
    if (length > buffer.size()) {
        buffer.resize(length);
        length = query(buffer.data(), static_cast<DWORD>(buffer.size()));
    }
    // A length equal to the buffer's size leaves no room for the NUL, which is how a module name
    // that was cut shows itself, so it counts as a failure like 0. So does a second answer that
    // has outgrown the new buffer.
    if (length == 0 || length >= buffer.size()) return false;
    return utf::toUtf16(std::string(buffer.data(), length), text);
}

// The caller's buffer and size matter only in the last step, so the ANSI query runs in full even
// when the caller merely asks for the size. An answer that is not UTF-8 gives 0, like a failed
// query.
template <typename Query>
DWORD wideQuery(Query query, LPWSTR buffer, DWORD size) {
    std::u16string text;
    if (!ansiAnswer(query, text)) return 0;
    return answer(text, buffer, size);
}

// Created on first use and never freed, so the text can be used during static initialization and
// stays valid until the process ends.
std::u16string& commandLine() {
    static std::u16string* line = new std::u16string;
    return *line;
}

}  // namespace

// The assignment may move the text, so a pointer taken earlier from GetCommandLineW must not be
// used after this call. Bytes that are not UTF-8 become U+FFFD rather than costing the whole line.
void standin::setCommandLine(const std::string& line) {
    commandLine() = utf::toUtf16Lossy<char16_t>(line);
}

// The pointer leads into the kept text itself, not to a copy. Before a line is set it points at a
// lone NUL.
LPWSTR GetCommandLineW() {
    return &commandLine()[0];
}

HANDLE CreateFileW(LPCWSTR fileName, DWORD desiredAccess, DWORD shareMode,
                   LPSECURITY_ATTRIBUTES securityAttributes, DWORD creationDisposition,
                   DWORD flagsAndAttributes, HANDLE templateFile) {
    // Null is passed on as null, because the conversion would make it an empty name and hide the
    // difference from the ANSI call.
    if (fileName == nullptr)
        return CreateFileA(nullptr, desiredAccess, shareMode, securityAttributes,
                           creationDisposition, flagsAndAttributes, templateFile);
    return CreateFileA(utf8(fileName).c_str(), desiredAccess, shareMode, securityAttributes,
                       creationDisposition, flagsAndAttributes, templateFile);
}

BOOL DeleteFileW(LPCWSTR fileName) {
    return fileName == nullptr ? DeleteFileA(nullptr) : DeleteFileA(utf8(fileName).c_str());
}

BOOL MoveFileExW(LPCWSTR existingFileName, LPCWSTR newFileName, DWORD flags) {
    if (existingFileName == nullptr || newFileName == nullptr)
        return MoveFileExA(nullptr, nullptr, flags);
    return MoveFileExA(utf8(existingFileName).c_str(), utf8(newFileName).c_str(), flags);
}

DWORD GetFileAttributesW(LPCWSTR fileName) {
    return GetFileAttributesA(utf8(fileName).c_str());
}

BOOL SetFileAttributesW(LPCWSTR fileName, DWORD fileAttributes) {
    return SetFileAttributesA(utf8(fileName).c_str(), fileAttributes);
}

BOOL CreateDirectoryW(LPCWSTR pathName, LPSECURITY_ATTRIBUTES securityAttributes) {
    return CreateDirectoryA(utf8(pathName).c_str(), securityAttributes);
}

DWORD GetFullPathNameW(LPCWSTR fileName, DWORD bufferLength, LPWSTR buffer, LPWSTR* filePart) {
    if (fileName == nullptr || *fileName == 0)
        return GetFullPathNameA(nullptr, 0, nullptr, nullptr);
    const std::string name = utf8(fileName);
    std::u16string full;
    // The file part is not asked of the ANSI call: its pointer would lead into the temporary byte
    // buffer. It is worked out below in the caller's own units.
    const auto query = [&](LPSTR into, DWORD size) {
        return GetFullPathNameA(name.c_str(), size, into, nullptr);
    };
    if (!ansiAnswer(query, full)) return 0;
    const DWORD length = answer(full, buffer, bufferLength);
    // The lengths are equal only when the name was written; a buffer too small answers one more,
    // and then filePart is left alone.
    if (length == full.size() && filePart != nullptr) {
        // In "\a\b" the last separator is at 2, so the part starts at 3. In "\a\" the position
        // after it is the end of the text, so there is no file part and the pointer becomes null.
        const std::size_t lastSeparator = full.find_last_of(u'\\');
        *filePart = lastSeparator + 1 == full.size() ? nullptr : buffer + lastSeparator + 1;
    }
    return length;
}

DWORD GetModuleFileNameW(HMODULE module, LPWSTR fileName, DWORD size) {
    std::u16string path;
    const auto query = [&](LPSTR into, DWORD room) {
        return GetModuleFileNameA(module, into, room);
    };
    // Size 0 is refused first, since the cut below writes at size - 1.
    if (size == 0 || !ansiAnswer(query, path)) return 0;
    // Cut to size - 1 units, answering size, when it does not fit, as Windows does.
    if (path.size() + 1 > size) {
        // A path of 10 units with size 5 gives 4 units and a NUL, and the answer is 5.
        path.copy(fileName, size - 1);
        fileName[size - 1] = 0;
        return size;
    }
    return answer(path, fileName, size);
}

HMODULE LoadLibraryW(LPCWSTR fileName) {
    return LoadLibraryA(utf8(fileName).c_str());
}

DWORD GetCurrentDirectoryW(DWORD bufferLength, LPWSTR buffer) {
    // This call takes the size first, so the lambda puts the arguments in the order that
    // ansiAnswer passes them.
    return wideQuery([](LPSTR into, DWORD size) { return GetCurrentDirectoryA(size, into); },
                     buffer, bufferLength);
}

UINT GetWindowsDirectoryW(LPWSTR buffer, UINT size) {
    return wideQuery([](LPSTR into, DWORD room) { return GetWindowsDirectoryA(into, room); },
                     buffer, size);
}

UINT GetSystemDirectoryW(LPWSTR buffer, UINT size) {
    return wideQuery([](LPSTR into, DWORD room) { return GetSystemDirectoryA(into, room); }, buffer,
                     size);
}

DWORD GetTempPathW(DWORD bufferLength, LPWSTR buffer) {
    return wideQuery([](LPSTR into, DWORD size) { return GetTempPathA(size, into); }, buffer,
                     bufferLength);
}

BOOL CreateProcessW(LPCWSTR applicationName, LPWSTR commandLine,
                    LPSECURITY_ATTRIBUTES processAttributes, LPSECURITY_ATTRIBUTES threadAttributes,
                    BOOL inheritHandles, DWORD creationFlags, LPVOID environment,
                    LPCWSTR currentDirectory, LPSTARTUPINFOW,
                    LPPROCESS_INFORMATION processInformation) {
    const std::string program = utf8(applicationName);
    // Not const, because CreateProcessA takes a writable line. It gets this copy, so a change made
    // there does not reach the caller's text.
    std::string line = utf8(commandLine);
    const std::string folder = utf8(currentDirectory);
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    // The original pointers decide what is null, as the converted strings are merely empty in that
    // case.
    return CreateProcessA(applicationName != nullptr ? program.c_str() : nullptr,
                          commandLine != nullptr ? &line[0] : nullptr, processAttributes,
                          threadAttributes, inheritHandles, creationFlags, environment,
                          currentDirectory != nullptr ? folder.c_str() : nullptr, &startup,
                          processInformation);
}

BOOL RemoveDirectoryW(LPCWSTR pathName) {
    return RemoveDirectoryA(utf8(pathName).c_str());
}

namespace {

// A listing entry of the ANSI call in the wide form; false when its name does not fit.
bool wideEntry(const WIN32_FIND_DATAA& found, LPWIN32_FIND_DATAW data) {
    std::u16string name;
    // At most 259 units pass, which leaves one of the 260 for the NUL. That NUL comes from
    // clearing the entry before the copy; on failure the caller's entry is untouched.
    if (!utf::toUtf16(found.cFileName, name) || name.size() >= MAX_PATH) return false;
    *data = WIN32_FIND_DATAW{};
    data->dwFileAttributes = found.dwFileAttributes;
    name.copy(data->cFileName, name.size());
    return true;
}

}  // namespace

HANDLE FindFirstFileW(LPCWSTR pattern, LPWIN32_FIND_DATAW data) {
    WIN32_FIND_DATAA found;
    HANDLE listing = FindFirstFileA(utf8(pattern).c_str(), &found);
    if (listing != INVALID_HANDLE_VALUE && !wideEntry(found, data)) {
        // The caller gets no handle to close, so the listing is closed here, and before the error
        // is set so that closing cannot replace it.
        FindClose(listing);
        SetLastError(ERROR_INVALID_NAME);
        return INVALID_HANDLE_VALUE;
    }
    return listing;
}

BOOL FindNextFileW(HANDLE find, LPWIN32_FIND_DATAW data) {
    WIN32_FIND_DATAA found;
    if (!FindNextFileA(find, &found)) return FALSE;
    if (wideEntry(found, data)) return TRUE;
    // The listing stays open, and closing it is still up to the caller.
    SetLastError(ERROR_INVALID_NAME);
    return FALSE;
}

DWORD ExpandEnvironmentStringsW(LPCWSTR source, LPWSTR destination, DWORD size) {
    if (source == nullptr) return ExpandEnvironmentStringsA(nullptr, nullptr, 0);
    const std::string text = utf8(source);
    // The first call only measures, NUL included; the second fills a buffer of that size.
    const DWORD needed = ExpandEnvironmentStringsA(text.c_str(), nullptr, 0);
    if (needed == 0) return 0;
    std::vector<char> expanded(needed);
    ExpandEnvironmentStringsA(text.c_str(), expanded.data(), needed);
    std::u16string wide;
    if (!utf::toUtf16(std::string(expanded.data()), wide)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    // The answer is the size with the NUL whether or not the text was written: "abc" gives 4
    // either way, unlike the folder queries, which give 3 once it fits.
    if (destination != nullptr && wide.size() + 1 <= size) {
        wide.copy(destination, wide.size());
        destination[wide.size()] = 0;
    }
    return static_cast<DWORD>(wide.size() + 1);
}

DWORD FormatMessageW(DWORD flags, const void* source, DWORD messageId, DWORD languageId,
                     LPWSTR buffer, DWORD size, void* arguments) {
    char text[1024];
    const DWORD length =
        FormatMessageA(flags, source, messageId, languageId, text, sizeof text, arguments);
    std::u16string wide;
    if (length == 0 || !utf::toUtf16(std::string(text, length), wide)) return 0;
    // A message that does not fit makes answer return one more than its length, and the comparison
    // turns that into 0, so the caller never sees a size needed.
    return answer(wide, buffer, size) == wide.size() ? static_cast<DWORD>(wide.size()) : 0;
}
