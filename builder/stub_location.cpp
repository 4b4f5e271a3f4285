// See stub_location.h.
#include "builder/stub_location.h"

#include <filesystem>
#include <vector>

#include "io/file_name_calls.h"

namespace fs = std::filesystem;

namespace builder {

namespace {

// The program's path comes through the path seam as UTF-8, whatever the code page.
fs::path ownFolder() {
    std::string path = io::filenamecalls::moduleFileName().value_or(std::string());
    if (path.empty()) return {};
    for (char& c : path)
        if (c == '\\') c = '/';
    return fs::u8path(path).parent_path();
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
