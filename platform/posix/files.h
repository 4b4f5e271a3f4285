#pragma once
// File calls of the stand-in: opening and creating files (with the access and share modes of
// Win32), reading, writing, the 32-bit and 64-bit file pointer, sizes, end of file, deletion,
// handles and file times. Paths arrive with backslashes and are turned into POSIX paths inside.
// Attributes, folders and full path names are in paths.h; the last-error value in last_error.h.
// The W forms take UTF-16 names and act on their UTF-8 form (wide.cpp).

#include "platform/posix/last_error.h"
#include "platform/posix/types.h"

#define GENERIC_READ 0x80000000u
#define GENERIC_WRITE 0x40000000u
// Access to delete the file through its handle (SetFileInformationByHandle), and to read its
// attributes and identity only; neither is data access, so neither takes part in sharing
// checks as an existing handle. A new open for DELETE is refused while another handle with
// data access does not share deletion.
#define DELETE 0x00010000u
#define FILE_READ_ATTRIBUTES 0x00000080u

#define FILE_SHARE_READ 0x00000001u
#define FILE_SHARE_WRITE 0x00000002u
#define FILE_SHARE_DELETE 0x00000004u

#define CREATE_NEW 1u
#define CREATE_ALWAYS 2u
#define OPEN_EXISTING 3u
#define OPEN_ALWAYS 4u
#define TRUNCATE_EXISTING 5u

#define FILE_FLAG_BACKUP_SEMANTICS 0x02000000u
// The link itself is opened, never what it points to (lstat; the descriptor is O_PATH).
#define FILE_FLAG_OPEN_REPARSE_POINT 0x00200000u

#define FILE_BEGIN 0u
#define FILE_CURRENT 1u
#define FILE_END 2u

#define INVALID_SET_FILE_POINTER 0xFFFFFFFFu
#define INVALID_FILE_SIZE 0xFFFFFFFFu

struct SECURITY_ATTRIBUTES {
    DWORD nLength;
    LPVOID lpSecurityDescriptor;
    BOOL bInheritHandle;
};
typedef SECURITY_ATTRIBUTES* LPSECURITY_ATTRIBUTES;

// ReadFile takes its Offset and OffsetHigh as the position to read at; nothing else of it is
// read, and WriteFile is always given null: the stand-in does no asynchronous input and output.
struct OVERLAPPED {
    UINT_PTR Internal;
    UINT_PTR InternalHigh;
    DWORD Offset;
    DWORD OffsetHigh;
    HANDLE hEvent;
};
typedef OVERLAPPED* LPOVERLAPPED;

HANDLE CreateFileA(LPCSTR fileName, DWORD desiredAccess, DWORD shareMode,
                   LPSECURITY_ATTRIBUTES securityAttributes, DWORD creationDisposition,
                   DWORD flagsAndAttributes, HANDLE templateFile);
BOOL ReadFile(HANDLE file, LPVOID buffer, DWORD bytesToRead, LPDWORD bytesRead,
              LPOVERLAPPED overlapped);
BOOL WriteFile(HANDLE file, LPCVOID buffer, DWORD bytesToWrite, LPDWORD bytesWritten,
               LPOVERLAPPED overlapped);
DWORD SetFilePointer(HANDLE file, LONG distanceToMove, PLONG distanceToMoveHigh, DWORD moveMethod);
// The 64-bit forms: a signed 64-bit distance, the new position in newPosition (if given).
BOOL SetFilePointerEx(HANDLE file, LARGE_INTEGER distanceToMove, PLARGE_INTEGER newPosition,
                      DWORD moveMethod);
DWORD GetFileSize(HANDLE file, LPDWORD fileSizeHigh);
BOOL GetFileSizeEx(HANDLE file, PLARGE_INTEGER fileSize);
BOOL SetEndOfFile(HANDLE file);
BOOL CloseHandle(HANDLE object);
BOOL DeleteFileA(LPCSTR fileName);
HANDLE CreateFileW(LPCWSTR fileName, DWORD desiredAccess, DWORD shareMode,
                   LPSECURITY_ATTRIBUTES securityAttributes, DWORD creationDisposition,
                   DWORD flagsAndAttributes, HANDLE templateFile);
BOOL DeleteFileW(LPCWSTR fileName);
// Gives a file a new name. With MOVEFILE_REPLACE_EXISTING a file at the new name is replaced, as
// rename(2) does it (a read-only one too, unlike Windows); without it that name fails with
// ERROR_ALREADY_EXISTS. A folder at the new name is never replaced.
#define MOVEFILE_REPLACE_EXISTING 0x00000001
// Deletion at the next restart (a null new name) is not emulated: it fails with
// ERROR_INVALID_PARAMETER, as for any null name.
#define MOVEFILE_DELAY_UNTIL_REBOOT 0x00000004
BOOL MoveFileExA(LPCSTR existingFileName, LPCSTR newFileName, DWORD flags);
BOOL MoveFileExW(LPCWSTR existingFileName, LPCWSTR newFileName, DWORD flags);
BOOL GetFileTime(HANDLE file, LPFILETIME creationTime, LPFILETIME lastAccessTime,
                 LPFILETIME lastWriteTime);
BOOL SetFileTime(HANDLE file, const FILETIME* creationTime, const FILETIME* lastAccessTime,
                 const FILETIME* lastWriteTime);

// What GetFileInformationByHandle answers. The stand-in's identity of a file is its device as
// the volume serial and its inode as the file index; a symbolic link is a reparse point.
struct BY_HANDLE_FILE_INFORMATION {
    DWORD dwFileAttributes;
    FILETIME ftCreationTime;
    FILETIME ftLastAccessTime;
    FILETIME ftLastWriteTime;
    DWORD dwVolumeSerialNumber;
    DWORD nFileSizeHigh;
    DWORD nFileSizeLow;
    DWORD nNumberOfLinks;
    DWORD nFileIndexHigh;
    DWORD nFileIndexLow;
};
typedef BY_HANDLE_FILE_INFORMATION* LPBY_HANDLE_FILE_INFORMATION;
BOOL GetFileInformationByHandle(HANDLE file, LPBY_HANDLE_FILE_INFORMATION information);

// Only the deletion of the handle's own file is supported. Windows deletes it when the last
// handle closes; the stand-in at once, as long as its path still names that file (its callers
// close the handle right after). A folder that still holds anything fails with
// ERROR_DIR_NOT_EMPTY, a read-only file with ERROR_ACCESS_DENIED; a link goes, not its target.
enum FILE_INFO_BY_HANDLE_CLASS { FileDispositionInfo = 4 };
typedef unsigned char BOOLEAN;
struct FILE_DISPOSITION_INFO {
    BOOLEAN DeleteFile;
};
BOOL SetFileInformationByHandle(HANDLE file, FILE_INFO_BY_HANDLE_CLASS informationClass,
                                LPVOID information, DWORD size);

#define STD_OUTPUT_HANDLE (static_cast<DWORD>(-11))
#define STD_ERROR_HANDLE (static_cast<DWORD>(-12))
#define ATTACH_PARENT_PROCESS (static_cast<DWORD>(-1))

// Standard output and error as handles that WriteFile takes. Each call answers a new handle
// for the descriptor as it stands then (tests redirect it), which the few callers never close.
HANDLE GetStdHandle(DWORD which);
// A POSIX program has no console to attach to: always FALSE.
BOOL AttachConsole(DWORD processId);
