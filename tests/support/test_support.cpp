// Test helpers; see test_support.h.
#include "tests/support/test_support.h"

#include <atomic>
#include <chrono>
#include <fstream>
#include <sstream>
#include <stdexcept>

#ifndef ZIPSFX_SHARED_DIR
#define ZIPSFX_SHARED_DIR ""
#endif

namespace fs = std::filesystem;

namespace testsupport {

namespace {

fs::path toNative(const std::string& unixPath) {
#ifdef _WIN32
    // Wine maps the Unix root to drive Z:.
    std::string path = "Z:" + unixPath;
    for (char& c : path)
        if (c == '/') c = '\\';
    return fs::path(path);
#else
    return fs::path(unixPath);
#endif
}

}  // namespace

fs::path sharedDir() {
    const char* fromEnvironment = std::getenv("ZIPSFX_SHARED_DIR");
    std::string dir = fromEnvironment && *fromEnvironment ? fromEnvironment : ZIPSFX_SHARED_DIR;
    if (dir.empty()) return {};
    fs::path path = dir.find(':') == std::string::npos ? toNative(dir) : fs::path(dir);
    std::error_code error;
    return fs::is_directory(path, error) ? path : fs::path();
}

fs::path corpusDir() {
    fs::path shared = sharedDir();
    if (shared.empty()) return {};
    std::error_code error;
    return fs::is_directory(shared / "corpus", error) ? shared / "corpus" : fs::path();
}

std::string systemPath(const fs::path& path) {
    std::string text = path.string();
    for (char& c : text)
        if (c == '/') c = '\\';
    return text;
}

TempDir::TempDir() {
    static std::atomic<unsigned> counter{0};
    auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
    for (;;) {
        std::ostringstream name;
        name << "zipsfx-test-" << stamp << '-' << counter++;
        path_ = fs::temp_directory_path() / name.str();
        if (fs::create_directory(path_)) break;
    }
}

TempDir::~TempDir() {
    std::error_code error;
    fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, error);
    fs::remove_all(path_, error);
}

std::string TempDir::path(const std::string& relative) const {
    return systemPath(path_ / relative);
}

std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path.string());
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

void writeFile(const fs::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) throw std::runtime_error("cannot write " + path.string());
}

std::string overlongPathCutTo(const std::string& path) {
    std::string overlong = path;
    overlong.reserve(path.size() + 65536);
    for (int i = 0; i < 65536 / 2; ++i) overlong += "\\a";
    return overlong;
}

}  // namespace testsupport
