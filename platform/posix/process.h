#pragma once
// Process start of the stand-in: CreateProcessA over posix_spawn. The program is the
// application name (or, without one, the command line's first token); the command line is
// split the Windows way (a quoted token counts whole, blanks separate the others) into the
// argument list, its first token included as the program's own name. The program starts in
// the current directory given. Its process handle can be waited for and asked for the exit
// code; the stand-in keeps that record for the life of the process (CloseHandle leaves it).

#include "platform/posix/files.h"
#include "platform/posix/types.h"

#define STARTF_USESHOWWINDOW 0x00000001u

struct STARTUPINFOA {
    DWORD cb;
    LPSTR lpReserved;
    LPSTR lpDesktop;
    LPSTR lpTitle;
    DWORD dwX;
    DWORD dwY;
    DWORD dwXSize;
    DWORD dwYSize;
    DWORD dwXCountChars;
    DWORD dwYCountChars;
    DWORD dwFillAttribute;
    DWORD dwFlags;
    WORD wShowWindow;
    WORD cbReserved2;
    BYTE* lpReserved2;
    HANDLE hStdInput;
    HANDLE hStdOutput;
    HANDLE hStdError;
};
typedef STARTUPINFOA* LPSTARTUPINFOA;

// The same with UTF-16 texts, for CreateProcessW (whose names the stand-in turns into UTF-8).
struct STARTUPINFOW {
    DWORD cb;
    LPWSTR lpReserved;
    LPWSTR lpDesktop;
    LPWSTR lpTitle;
    DWORD dwX;
    DWORD dwY;
    DWORD dwXSize;
    DWORD dwYSize;
    DWORD dwXCountChars;
    DWORD dwYCountChars;
    DWORD dwFillAttribute;
    DWORD dwFlags;
    WORD wShowWindow;
    WORD cbReserved2;
    BYTE* lpReserved2;
    HANDLE hStdInput;
    HANDLE hStdOutput;
    HANDLE hStdError;
};
typedef STARTUPINFOW* LPSTARTUPINFOW;

struct PROCESS_INFORMATION {
    HANDLE hProcess;
    HANDLE hThread;
    DWORD dwProcessId;
    DWORD dwThreadId;
};
typedef PROCESS_INFORMATION* LPPROCESS_INFORMATION;

// TRUE once the program runs. FALSE with the last error set (ERROR_FILE_NOT_FOUND for a
// missing program or current directory) when it cannot be started. The thread handle it
// answers is null, and closing it fails without harm.
BOOL CreateProcessA(LPCSTR applicationName, LPSTR commandLine,
                    LPSECURITY_ATTRIBUTES processAttributes, LPSECURITY_ATTRIBUTES threadAttributes,
                    BOOL inheritHandles, DWORD creationFlags, LPVOID environment,
                    LPCSTR currentDirectory, LPSTARTUPINFOA startupInfo,
                    LPPROCESS_INFORMATION processInformation);
// The whole command line the program was started with, as the POSIX start handed it over
// (the program's path quoted, then the tail), in UTF-16.
LPWSTR GetCommandLineW();
BOOL CreateProcessW(LPCWSTR applicationName, LPWSTR commandLine,
                    LPSECURITY_ATTRIBUTES processAttributes, LPSECURITY_ATTRIBUTES threadAttributes,
                    BOOL inheritHandles, DWORD creationFlags, LPVOID environment,
                    LPCWSTR currentDirectory, LPSTARTUPINFOW startupInfo,
                    LPPROCESS_INFORMATION processInformation);

#define INFINITE 0xFFFFFFFFu
#define WAIT_OBJECT_0 0x00000000u
#define WAIT_TIMEOUT 0x00000102u
#define WAIT_FAILED 0xFFFFFFFFu
#define STILL_ACTIVE 259u

// Waits for a process handle of CreateProcessA: WAIT_OBJECT_0 once the program ended,
// WAIT_TIMEOUT when it still runs after `milliseconds`, WAIT_FAILED for any other handle.
DWORD WaitForSingleObject(HANDLE object, DWORD milliseconds);
// The exit code of an ended program (a signal's number for a program a signal ended), or
// STILL_ACTIVE while it runs.
BOOL GetExitCodeProcess(HANDLE process, LPDWORD exitCode);
DWORD GetCurrentProcessId();
DWORD GetTickCount();
void Sleep(DWORD milliseconds);

// Job objects are not emulated: a job cannot be created, so callers take the way they take
// when a job is refused (waiting for the started process alone). The names and the one
// field that callers read are declared as Windows has them.
#define CREATE_SUSPENDED 0x00000004u
enum JOBOBJECTINFOCLASS { JobObjectBasicAccountingInformation = 1 };
struct JOBOBJECT_BASIC_ACCOUNTING_INFORMATION {
    LARGE_INTEGER TotalUserTime;
    LARGE_INTEGER TotalKernelTime;
    LARGE_INTEGER ThisPeriodTotalUserTime;
    LARGE_INTEGER ThisPeriodTotalKernelTime;
    DWORD TotalPageFaultCount;
    DWORD TotalProcesses;
    DWORD ActiveProcesses;
    DWORD TotalTerminatedProcesses;
};
// Null with ERROR_NOT_SUPPORTED.
HANDLE CreateJobObjectW(LPSECURITY_ATTRIBUTES attributes, LPCWSTR name);
// FALSE with ERROR_NOT_SUPPORTED.
BOOL AssignProcessToJobObject(HANDLE job, HANDLE process);
BOOL QueryInformationJobObject(HANDLE job, JOBOBJECTINFOCLASS infoClass, LPVOID info, DWORD length,
                               LPDWORD returned);
// No thread is ever suspended: (DWORD)-1 with ERROR_INVALID_HANDLE.
DWORD ResumeThread(HANDLE thread);
// Not emulated: FALSE with ERROR_NOT_SUPPORTED.
BOOL TerminateProcess(HANDLE process, UINT exitCode);
