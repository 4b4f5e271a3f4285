#pragma once
// Threads and their locks in the stand-in: CreateThread over POSIX threads, critical sections
// (recursive, as on Windows) and condition variables over POSIX mutexes and conditions, and
// the processor count of GetSystemInfo. A thread handle is waited for with WaitForSingleObject
// (INFINITE, or 0 to ask) and released with CloseHandle; both hand other handles on to the
// file and process sections.

#include <cstdint>

#include "platform/posix/files.h"
#include "platform/posix/mapping.h"
#include "platform/posix/types.h"

#define ERROR_TIMEOUT 1460u
typedef std::uintptr_t DWORD_PTR;

typedef DWORD (*LPTHREAD_START_ROUTINE)(LPVOID parameter);

// Opaque room for the POSIX objects, which the stand-in's header does not name.
struct CRITICAL_SECTION {
    alignas(8) unsigned char opaque[64];
};
typedef CRITICAL_SECTION* LPCRITICAL_SECTION;
struct CONDITION_VARIABLE {
    alignas(8) unsigned char opaque[64];
};
typedef CONDITION_VARIABLE* PCONDITION_VARIABLE;

struct SYSTEM_INFO {
    WORD wProcessorArchitecture;
    WORD wReserved;
    DWORD dwPageSize;
    LPVOID lpMinimumApplicationAddress;
    LPVOID lpMaximumApplicationAddress;
    DWORD_PTR dwActiveProcessorMask;
    DWORD dwNumberOfProcessors;
    DWORD dwProcessorType;
    DWORD dwAllocationGranularity;
    WORD wProcessorLevel;
    WORD wProcessorRevision;
};
typedef SYSTEM_INFO* LPSYSTEM_INFO;

HANDLE CreateThread(LPSECURITY_ATTRIBUTES attributes, SIZE_T stackSize,
                    LPTHREAD_START_ROUTINE start, LPVOID parameter, DWORD creationFlags,
                    LPDWORD threadId);
void InitializeCriticalSection(LPCRITICAL_SECTION section);
void DeleteCriticalSection(LPCRITICAL_SECTION section);
void EnterCriticalSection(LPCRITICAL_SECTION section);
void LeaveCriticalSection(LPCRITICAL_SECTION section);
void InitializeConditionVariable(PCONDITION_VARIABLE condition);
// FALSE with ERROR_TIMEOUT when `milliseconds` passed without a wake.
BOOL SleepConditionVariableCS(PCONDITION_VARIABLE condition, LPCRITICAL_SECTION section,
                              DWORD milliseconds);
void WakeConditionVariable(PCONDITION_VARIABLE condition);
void WakeAllConditionVariable(PCONDITION_VARIABLE condition);
void GetSystemInfo(LPSYSTEM_INFO information);

namespace standin {

// For WaitForSingleObject and CloseHandle: whether the handle is a thread's, and then the
// call's result.
bool waitForThread(HANDLE handle, DWORD milliseconds, DWORD& result);
bool closeThread(HANDLE handle);

}  // namespace standin
