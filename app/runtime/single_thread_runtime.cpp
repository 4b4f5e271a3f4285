// The thread primitives that the language run time asks for (to guard static initialisation,
// the exception allocator, the unwinder's tables and thread-local storage) and its record of
// the exceptions being handled, for the stub, which
// runs on one thread only: no Win32 callback of ours runs on another thread, and the stub never
// starts one. The toolchain's thread library would add some 30 KB of thread management that
// nothing uses. The declarations follow that library's types: pthread_once_t is a long,
// pthread_mutex_t and pthread_cond_t an intptr_t, pthread_key_t an unsigned int. No header
// is included, so that none of the library's own declarations meets these definitions.

extern "C" {

int pthread_once(long* once, void (*initialise)()) {
    if (*once == 0) {
        *once = 1;
        initialise();
    }
    return 0;
}

int pthread_mutex_init(__INTPTR_TYPE__*, const void*) {
    return 0;
}

int pthread_mutex_destroy(__INTPTR_TYPE__*) {
    return 0;
}

int pthread_mutex_lock(__INTPTR_TYPE__*) {
    return 0;
}

int pthread_mutex_unlock(__INTPTR_TYPE__*) {
    return 0;
}

// Only another thread could make a static's initialisation wait; with one thread no waiter
// exists.
int pthread_cond_wait(__INTPTR_TYPE__*, __INTPTR_TYPE__*) {
    return 0;
}

int pthread_cond_broadcast(__INTPTR_TYPE__*) {
    return 0;
}

}  // extern "C"

namespace {

// Thread-local storage for the one thread: a value per key. The run time takes one key.
constexpr unsigned KEY_COUNT = 16;
void* keyValues[KEY_COUNT];
unsigned keysTaken = 0;

}  // namespace

extern "C" {

// Destructors are not run: the one thread's values live until the process ends.
int pthread_key_create(unsigned* key, void (*)(void*)) {
    if (keysTaken == KEY_COUNT) return 11;  // EAGAIN: no key left
    *key = keysTaken++;
    return 0;
}

void* pthread_getspecific(unsigned key) {
    return key < keysTaken ? keyValues[key] : nullptr;
}

int pthread_setspecific(unsigned key, const void* value) {
    if (key >= keysTaken) return 22;  // EINVAL
    keyValues[key] = const_cast<void*>(value);
    return 0;
}

}  // extern "C"

namespace {

// The run time's record of the exceptions being handled, which it keeps per thread (through
// emulated thread-local storage, some 1 KB of code): here one record for the one thread. The
// layout is the C++ ABI's __cxa_eh_globals: the caught exceptions, the count of uncaught ones.
struct ExceptionGlobals {
    void* caughtExceptions;
    unsigned int uncaughtExceptions;
};
ExceptionGlobals exceptionGlobals;

}  // namespace

extern "C" {

ExceptionGlobals* __cxa_get_globals() noexcept {
    return &exceptionGlobals;
}

ExceptionGlobals* __cxa_get_globals_fast() noexcept {
    return &exceptionGlobals;
}

}  // extern "C"
