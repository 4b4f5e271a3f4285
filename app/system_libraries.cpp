// Library loading restricted to the system folder.
#include "app/system_libraries.h"

#include <optional>
#include <string>

#include "io/file_name_calls.h"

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
    if (searchRestricted) return io::filenamecalls::loadLibrary(fileName);
    const std::optional<std::string> systemFolder = io::filenamecalls::systemDirectory();
    if (!systemFolder) return nullptr;
    return io::filenamecalls::loadLibrary(*systemFolder + "\\" + fileName);
}

}  // namespace app
