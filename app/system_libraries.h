#pragma once
// Loading of Windows libraries with the search restricted to the system folder. A
// self-extractor is often started from a downloads folder full of other files, so no library
// may be picked up from the folder the stub stands in. Only kernel32 and user32 are imported
// at link time; the rest is loaded here, after the search has been restricted.

#include "platform/win32.h"

namespace app {

// Restricts the process's library search to the system folder where the system offers that
// (the call is looked up at run time so that older systems still start).
void restrictLibrarySearch();

// Loads a library of the system folder by its file name, e.g. "shell32.dll"; null when absent.
HMODULE loadSystemLibrary(const char* fileName);

// Looks up a procedure of a loaded library as a function pointer of type Function; null when
// either is missing.
template <typename Function>
Function systemProcedure(HMODULE library, const char* name) {
    if (library == nullptr) return nullptr;
    // Through the generic function pointer type, which converts to any other without warning.
    return reinterpret_cast<Function>(reinterpret_cast<void (*)()>(GetProcAddress(library, name)));
}

}  // namespace app
