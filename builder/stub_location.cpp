// See stub_location.h.
#include "builder/stub_location.h"

#include <filesystem>
#include <vector>

#include "platform/win32.h"

namespace fs = std::filesystem;

namespace builder {

namespace {

fs::path ownFolder() {
    char buffer[MAX_PATH];
    DWORD length = GetModuleFileNameA(nullptr, buffer, MAX_PATH);
    if (length == 0 || length >= MAX_PATH) return {};
    std::string path(buffer, length);
    for (char& c : path)
        if (c == '\\') c = '/';
    return fs::path(path).parent_path();
}

}  // namespace

std::string defaultStubPath() {
    std::vector<fs::path> candidates;
    fs::path own = ownFolder();
    if (!own.empty()) {
        candidates.push_back(own / "zipsfx.exe");
        candidates.push_back(own / ".." / "share" / "zipsfx" / "zipsfx.exe");
    }
    for (const fs::path& candidate : candidates) {
        std::error_code error;
        if (fs::is_regular_file(candidate, error)) return candidate.lexically_normal().string();
    }
    return {};
}

}  // namespace builder
