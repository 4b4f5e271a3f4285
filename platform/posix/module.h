#pragma once
// Module, library and folder calls of the stand-in. The running program is the one module;
// there are no libraries to load, so LoadLibraryA and GetProcAddress always answer null and
// callers take their "not available" path. POSIX has no Windows or system folder: those two
// queries answer from the WINDIR environment variable when it is set and fail otherwise.

#include "platform/posix/types.h"

typedef void* HMODULE;
typedef HMODULE HINSTANCE;
typedef INT_PTR (*FARPROC)();

#define LOAD_LIBRARY_SEARCH_SYSTEM32 0x00000800u

// Null names the running program, the only module known; any other name answers null.
HMODULE GetModuleHandleA(LPCSTR moduleName);
// The running program's full path with backslashes; cut to size - 1 bytes (answering size)
// when it does not fit, as Windows does.
DWORD GetModuleFileNameA(HMODULE module, LPSTR fileName, DWORD size);
HMODULE LoadLibraryA(LPCSTR fileName);
FARPROC GetProcAddress(HMODULE module, LPCSTR procName);

// The folder queries answer the length without the NUL, or the size needed (NUL included)
// when the buffer is too small, or 0 on failure.
DWORD GetCurrentDirectoryA(DWORD bufferLength, LPSTR buffer);
UINT GetWindowsDirectoryA(LPSTR buffer, UINT size);
UINT GetSystemDirectoryA(LPSTR buffer, UINT size);
// TMPDIR, or /tmp, with the trailing backslash that Windows gives it.
DWORD GetTempPathA(DWORD bufferLength, LPSTR buffer);

// Replaces each %NAME% by the environment variable NAME; a reference to a variable that is
// not set stays as written, as on Windows. Answers the length with the NUL, or the size
// needed when the buffer is too small, or 0 on failure.
DWORD ExpandEnvironmentStringsA(LPCSTR source, LPSTR destination, DWORD size);

// The same in UTF-16; lengths and buffer sizes count UTF-16 units.
DWORD GetModuleFileNameW(HMODULE module, LPWSTR fileName, DWORD size);
HMODULE LoadLibraryW(LPCWSTR fileName);
DWORD GetCurrentDirectoryW(DWORD bufferLength, LPWSTR buffer);
UINT GetWindowsDirectoryW(LPWSTR buffer, UINT size);
UINT GetSystemDirectoryW(LPWSTR buffer, UINT size);
DWORD GetTempPathW(DWORD bufferLength, LPWSTR buffer);
DWORD ExpandEnvironmentStringsW(LPCWSTR source, LPWSTR destination, DWORD size);
