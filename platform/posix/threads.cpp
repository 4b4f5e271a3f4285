// Threads, critical sections and condition variables of the stand-in (see threads.h).
#include "platform/posix/threads.h"

#include <pthread.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <map>
#include <mutex>
#include <new>

#include "platform/posix/last_error.h"
#include "platform/posix/process.h"

// Builds Win32 threads, critical sections and condition variables on pthreads. The mutex and
// condition objects are constructed inside the caller's own opaque bytes, hence these size checks,
// and each must be initialized before its other calls. CreateThread records every thread it starts
// under a made-up handle, which waitForThread and closeThread look up later. One lock guards that
// table and the handle counter, but it is not held during an endless join.
static_assert(sizeof(pthread_mutex_t) <= sizeof(CRITICAL_SECTION::opaque), "room for a mutex");
static_assert(sizeof(pthread_cond_t) <= sizeof(CONDITION_VARIABLE::opaque), "room for a cond");

namespace {

pthread_mutex_t* mutexOf(LPCRITICAL_SECTION section) {
    return reinterpret_cast<pthread_mutex_t*>(section->opaque);
}

pthread_cond_t* conditionOf(PCONDITION_VARIABLE condition) {
    return reinterpret_cast<pthread_cond_t*>(condition->opaque);
}

struct StartedThread {
    pthread_t thread;
    // A pthread may be joined only once; after that its id must not be used, and waits answer from
    // this flag.
    bool joined = false;
};

// Travels on the heap, because CreateThread may return before the new thread has read it.
struct Start {
    LPTHREAD_START_ROUTINE routine;
    LPVOID parameter;
};

// Thread handles live beside the file handles' values: theirs count down from the top.
std::mutex threadsLock;
// Callers must hold threadsLock.
std::map<uintptr_t, StartedThread>& threads() {
    static auto* table = new std::map<uintptr_t, StartedThread>;
    return *table;
}
// The first handle is 0x7FFEFFFC. Program handles climb from 0x40000004, so some 268 million
// handles would have to be made before the two ranges met.
uintptr_t nextThreadHandle = 0x7FFF0000;

void* runThread(void* start) {
    // Copied and freed before the routine runs, so nothing leaks even if the routine ends the
    // thread itself.
    const Start given = *static_cast<Start*>(start);
    delete static_cast<Start*>(start);
    given.routine(given.parameter);
    return nullptr;
}

}  // namespace

HANDLE CreateThread(LPSECURITY_ATTRIBUTES, SIZE_T stackSize, LPTHREAD_START_ROUTINE start,
                    LPVOID parameter, DWORD, LPDWORD threadId) {
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    // A size of 0 keeps the default stack size.
    if (stackSize != 0) pthread_attr_setstacksize(&attributes, stackSize);
    auto* given = new Start{start, parameter};
    pthread_t thread;
    const int error = pthread_create(&thread, &attributes, runThread, given);
    pthread_attr_destroy(&attributes);
    if (error != 0) {
        // runThread never ran, so the block still belongs to this call. After a successful start
        // it belongs to the new thread and may already be gone.
        delete given;
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    // The thread may already be running, or even finished, by now; its handle becomes known only
    // through this entry.
    const std::lock_guard<std::mutex> lock(threadsLock);
    nextThreadHandle -= 4;
    threads()[nextThreadHandle].thread = thread;
    if (threadId) *threadId = static_cast<DWORD>(nextThreadHandle);
    return reinterpret_cast<HANDLE>(nextThreadHandle);
}

void InitializeCriticalSection(LPCRITICAL_SECTION section) {
    pthread_mutexattr_t attributes;
    pthread_mutexattr_init(&attributes);
    // Win32 lets the owning thread enter again, where a plain mutex could block it against itself.
    // Each entry needs its own leave.
    pthread_mutexattr_settype(&attributes, PTHREAD_MUTEX_RECURSIVE);
    pthread_mutex_init(new (section->opaque) pthread_mutex_t, &attributes);
    pthread_mutexattr_destroy(&attributes);
}

void DeleteCriticalSection(LPCRITICAL_SECTION section) {
    pthread_mutex_destroy(mutexOf(section));
}

void EnterCriticalSection(LPCRITICAL_SECTION section) {
    pthread_mutex_lock(mutexOf(section));
}

void LeaveCriticalSection(LPCRITICAL_SECTION section) {
    pthread_mutex_unlock(mutexOf(section));
}

void InitializeConditionVariable(PCONDITION_VARIABLE condition) {
    pthread_condattr_t attributes;
    pthread_condattr_init(&attributes);
    // Must be the clock that SleepConditionVariableCS builds its deadline from. Against the
    // default wall clock, a deadline counted from system start would normally lie far in the past
    // and every timed wait would end at once.
    pthread_condattr_setclock(&attributes, CLOCK_MONOTONIC);
    pthread_cond_init(new (condition->opaque) pthread_cond_t, &attributes);
    pthread_condattr_destroy(&attributes);
}

// The caller must have entered the section exactly once, as a deeper entry may keep it locked
// during the wait. It is held again on return, after a timeout too. TRUE can also come from a
// spurious wake-up, so callers test their condition in a loop.
BOOL SleepConditionVariableCS(PCONDITION_VARIABLE condition, LPCRITICAL_SECTION section,
                              DWORD milliseconds) {
    if (milliseconds == INFINITE) {
        pthread_cond_wait(conditionOf(condition), mutexOf(section));
        return TRUE;
    }
    struct timespec until;
    clock_gettime(CLOCK_MONOTONIC, &until);
    until.tv_sec += milliseconds / 1000;
    until.tv_nsec += static_cast<long>(milliseconds % 1000) * 1000000;
    // pthread_cond_timedwait refuses a nanosecond part of a full second. From 10.7 s, a wait of
    // 1500 ms first gives 11 s and 1,200,000,000 ns, then 12.2 s; one carry is enough because both
    // parts were below a second.
    if (until.tv_nsec >= 1000000000) {
        until.tv_nsec -= 1000000000;
        ++until.tv_sec;
    }
    if (pthread_cond_timedwait(conditionOf(condition), mutexOf(section), &until) == ETIMEDOUT) {
        SetLastError(ERROR_TIMEOUT);
        return FALSE;
    }
    return TRUE;
}

// A wake with nobody waiting is not remembered, so the awaited state should be changed inside the
// section.
void WakeConditionVariable(PCONDITION_VARIABLE condition) {
    pthread_cond_signal(conditionOf(condition));
}

void WakeAllConditionVariable(PCONDITION_VARIABLE condition) {
    pthread_cond_broadcast(conditionOf(condition));
}

void GetSystemInfo(LPSYSTEM_INFO information) {
    *information = SYSTEM_INFO{};
    const long processors = sysconf(_SC_NPROCESSORS_ONLN);
    // sysconf answers -1 on failure; callers still get at least one processor.
    information->dwNumberOfProcessors = processors > 0 ? static_cast<DWORD>(processors) : 1;
    information->dwPageSize = 4096;
    information->dwAllocationGranularity = 65536;
}

namespace standin {

// False means only that the handle is not a thread's, and `result` is then left unset.
bool waitForThread(HANDLE handle, DWORD milliseconds, DWORD& result) {
    pthread_t thread;
    {
        // The inner block releases the lock before the endless join, so other threads can still be
        // started or closed meanwhile.
        const std::lock_guard<std::mutex> lock(threadsLock);
        auto found = threads().find(reinterpret_cast<uintptr_t>(handle));
        if (found == threads().end()) return false;
        if (found->second.joined) {
            result = WAIT_OBJECT_0;
            return true;
        }
        thread = found->second.thread;
        if (milliseconds != INFINITE) {
            // Only "has it ended?" is asked without waiting for good.
            result = pthread_tryjoin_np(thread, nullptr) == 0 ? WAIT_OBJECT_0 : WAIT_TIMEOUT;
            // A successful try has already joined the thread, so this must be noted or a later
            // wait would join it again.
            if (result == WAIT_OBJECT_0) found->second.joined = true;
            return true;
        }
    }
    pthread_join(thread, nullptr);
    const std::lock_guard<std::mutex> lock(threadsLock);
    threads()[reinterpret_cast<uintptr_t>(handle)].joined = true;
    result = WAIT_OBJECT_0;
    return true;
}

bool closeThread(HANDLE handle) {
    const std::lock_guard<std::mutex> lock(threadsLock);
    auto found = threads().find(reinterpret_cast<uintptr_t>(handle));
    // False leaves the handle to whoever else may own it.
    if (found == threads().end()) return false;
    // A thread that runs on without its handle ends on its own.
    if (!found->second.joined) pthread_detach(found->second.thread);
    // The handle is unknown from here on, and its value does not return because the counter only
    // goes down.
    threads().erase(found);
    return true;
}

}  // namespace standin
