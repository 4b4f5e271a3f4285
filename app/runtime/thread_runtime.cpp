// The thread primitives that the language run time asks for (to guard static initialisation,
// the exception allocator, the unwinder's tables and thread-local storage) and its record of
// the exceptions being handled, for the stub, over kernel32 alone: the toolchain's thread
// library would add some 30 KB and a thread layer that nothing else uses (the stub starts its
// extraction workers with CreateThread). The declarations follow that library's types:
// pthread_once_t is a long, pthread_mutex_t and pthread_cond_t an intptr_t, pthread_key_t an
// unsigned int. No header of that library is included, so that none of its declarations meets
// these definitions.
#include "platform/win32.h"

namespace {

// A mutex is a CRITICAL_SECTION made at its first lock: the run time's mutexes are set up by
// static initialisers (-1, -2, -3 by kind) or by pthread_mutex_init (0 here), all of which
// mean "not made yet". Critical sections are recursive, which serves every kind.
CRITICAL_SECTION* sectionOf(__INTPTR_TYPE__* mutex) {
    const __INTPTR_TYPE__ held = *reinterpret_cast<volatile __INTPTR_TYPE__*>(mutex);
    if (held > 0) return reinterpret_cast<CRITICAL_SECTION*>(held);
    auto* made =
        static_cast<CRITICAL_SECTION*>(HeapAlloc(GetProcessHeap(), 0, sizeof(CRITICAL_SECTION)));
    InitializeCriticalSection(made);
    const PVOID before = InterlockedCompareExchangePointer(reinterpret_cast<PVOID volatile*>(mutex),
                                                           made, reinterpret_cast<PVOID>(held));
    if (before == reinterpret_cast<PVOID>(held)) return made;
    // Another thread made it first.
    DeleteCriticalSection(made);
    HeapFree(GetProcessHeap(), 0, made);
    return sectionOf(mutex);
}

}  // namespace

extern "C" {

// 0: not run; 1: running on some thread; 2: done.
int pthread_once(long* once, void (*initialise)()) {
    auto* state = reinterpret_cast<volatile LONG*>(once);
    if (*state == 2) return 0;
    if (InterlockedCompareExchange(state, 1, 0) == 0) {
        initialise();
        InterlockedExchange(state, 2);
        return 0;
    }
    while (*state != 2) Sleep(0);
    return 0;
}

int pthread_mutex_init(__INTPTR_TYPE__* mutex, const void*) {
    *mutex = 0;
    return 0;
}

int pthread_mutex_destroy(__INTPTR_TYPE__* mutex) {
    if (*mutex > 0) {
        auto* section = reinterpret_cast<CRITICAL_SECTION*>(*mutex);
        DeleteCriticalSection(section);
        HeapFree(GetProcessHeap(), 0, section);
    }
    *mutex = 0;
    return 0;
}

int pthread_mutex_lock(__INTPTR_TYPE__* mutex) {
    EnterCriticalSection(sectionOf(mutex));
    return 0;
}

int pthread_mutex_unlock(__INTPTR_TYPE__* mutex) {
    LeaveCriticalSection(sectionOf(mutex));
    return 0;
}

// Only a static's initialisation on another thread makes the run time wait here, and its
// callers test their condition again after every wake: letting the mutex go for a moment
// serves as the wait, and a wake needs no signal.
int pthread_cond_wait(__INTPTR_TYPE__*, __INTPTR_TYPE__* mutex) {
    pthread_mutex_unlock(mutex);
    Sleep(1);
    pthread_mutex_lock(mutex);
    return 0;
}

int pthread_cond_broadcast(__INTPTR_TYPE__*) {
    return 0;
}

// Thread-local storage through kernel32's. Destructors are not run: what a thread keeps
// there is small and lives until the process ends.
int pthread_key_create(unsigned* key, void (*)(void*)) {
    const DWORD index = TlsAlloc();
    if (index == TLS_OUT_OF_INDEXES) return 11;  // EAGAIN: no key left
    *key = index;
    return 0;
}

void* pthread_getspecific(unsigned key) {
    const DWORD error = GetLastError();
    void* value = TlsGetValue(key);
    SetLastError(error);
    return value;
}

int pthread_setspecific(unsigned key, const void* value) {
    return TlsSetValue(key, const_cast<void*>(value)) ? 0 : 22;  // EINVAL
}

}  // extern "C"

namespace {

// The run time's record of the exceptions being handled, one per thread, kept in a slot of
// kernel32's thread-local storage (the run time's own goes through emulated thread-local
// storage, some 1 KB of code). The layout is the C++ ABI's __cxa_eh_globals: the caught
// exceptions, the count of uncaught ones.
struct ExceptionGlobals {
    void* caughtExceptions;
    unsigned int uncaughtExceptions;
};
long globalsOnce = 0;
DWORD globalsSlot = TLS_OUT_OF_INDEXES;
// For a thread whose record cannot be allocated (the heap is exhausted).
ExceptionGlobals lastResort;

void takeGlobalsSlot() {
    globalsSlot = TlsAlloc();
}

ExceptionGlobals* exceptionGlobals() {
    pthread_once(&globalsOnce, takeGlobalsSlot);
    if (globalsSlot == TLS_OUT_OF_INDEXES) return &lastResort;
    // The run time asks for the record while a caller may still read the last error.
    const DWORD error = GetLastError();
    auto* globals = static_cast<ExceptionGlobals*>(TlsGetValue(globalsSlot));
    if (globals == nullptr) {
        globals = static_cast<ExceptionGlobals*>(
            HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, sizeof(ExceptionGlobals)));
        if (globals == nullptr || !TlsSetValue(globalsSlot, globals)) globals = &lastResort;
    }
    SetLastError(error);
    return globals;
}

}  // namespace

extern "C" {

ExceptionGlobals* __cxa_get_globals() noexcept {
    return exceptionGlobals();
}

ExceptionGlobals* __cxa_get_globals_fast() noexcept {
    return exceptionGlobals();
}

}  // extern "C"
