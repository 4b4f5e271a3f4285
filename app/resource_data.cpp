// RCDATA resources of the running program.
#include "app/resource_data.h"

#include "platform/win32.h"

namespace app {

// Finds raw data in the running executable's own module and copies it into a string, which a
// second step can cut to text.
std::optional<std::string> readResourceData(const char* name) {
    HMODULE module = GetModuleHandleA(nullptr);
    HRSRC found = FindResourceA(module, name, RT_RCDATA);
    if (found == nullptr) return std::nullopt;
    HGLOBAL loaded = LoadResource(module, found);
    if (loaded == nullptr) return std::nullopt;
    const void* bytes = LockResource(loaded);
    if (bytes == nullptr) return std::nullopt;
    // The explicit size keeps zero bytes inside the data.
    return std::string(static_cast<const char*>(bytes), SizeofResource(module, found));
}

std::string terminatedText(const std::string& bytes) {
    // Without a zero, find gives npos, which substr takes as everything; "ab\0c" gives "ab".
    return bytes.substr(0, bytes.find('\0'));
}

}  // namespace app
