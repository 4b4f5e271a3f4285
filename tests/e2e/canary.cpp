// A test-only stand-in for a system library, planted beside a self-extractor under the name
// shell32.dll (which the stub loads for the folder browser): when a process loads it, it leaves
// canary-loaded.txt in the folder it stands in. The stub must never pick it up, since a
// library from the download folder would run with the user's rights.
#include <cstdio>
#include <string>

#include "platform/win32.h"

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
    if (reason != DLL_PROCESS_ATTACH) return TRUE;
    char path[MAX_PATH];
    DWORD length = GetModuleFileNameA(instance, path, MAX_PATH);
    std::string folder(path, length);
    folder.erase(folder.find_last_of('\\') + 1);
    if (std::FILE* note = std::fopen((folder + "canary-loaded.txt").c_str(), "wb"))
        std::fclose(note);
    return TRUE;
}

// The entries the stub would look up, so that a process that does load the canary goes on
// (as if the user cancelled the browser); canary.def exports them under the library's names.
extern "C" void* WINAPI canaryBrowseForFolder(void*) {
    return nullptr;
}

extern "C" BOOL WINAPI canaryPathFromList(const void*, char*) {
    return FALSE;
}
