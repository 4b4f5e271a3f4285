// Library loading restricted to the system folder.
#include "app/system_libraries.h"

#include <string>

namespace app {

namespace {

bool searchRestricted = false;

}  // namespace

void restrictLibrarySearch() {
    using SetDefaultDllDirectoriesFunction = BOOL(WINAPI*)(DWORD);
    auto setDefaultDllDirectories = systemProcedure<SetDefaultDllDirectoriesFunction>(
        GetModuleHandleA("kernel32.dll"), "SetDefaultDllDirectories");
    if (setDefaultDllDirectories != nullptr)
        searchRestricted = setDefaultDllDirectories(LOAD_LIBRARY_SEARCH_SYSTEM32) != FALSE;
}

HMODULE loadSystemLibrary(const char* fileName) {
    // With the restricted search a bare name is looked up in the system folder only, and still
    // honours the manifest's redirection (common controls 6). Without it, the full path keeps
    // the current and the executable's folder out.
    if (searchRestricted) return LoadLibraryA(fileName);
    char systemFolder[MAX_PATH];
    UINT length = GetSystemDirectoryA(systemFolder, MAX_PATH);
    if (length == 0 || length >= MAX_PATH) return nullptr;
    std::string path = std::string(systemFolder, length) + "\\" + fileName;
    return LoadLibraryA(path.c_str());
}

}  // namespace app
