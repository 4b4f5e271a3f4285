// Test helpers; see test_support.h.
#include "tests/support/test_support.h"

#include <atomic>
#include <chrono>
#include <fstream>
#include <sstream>
#include <stdexcept>

#ifdef _WIN32
#include "platform/win32.h"
#endif

#ifndef ZIPSFX_SHARED_DIR
#define ZIPSFX_SHARED_DIR ""
#endif

namespace fs = std::filesystem;

namespace testsupport {

namespace {

// On Windows "/srv/data" becomes "Z:\srv\data"; elsewhere the path is used as it is.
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

// The environment variable wins over the built-in directory, and one that is set but empty counts
// as unset. The result is an empty path when the directory does not exist, so callers have to test
// for that before use.
fs::path sharedDir() {
    const char* fromEnvironment = std::getenv("ZIPSFX_SHARED_DIR");
    std::string dir = fromEnvironment && *fromEnvironment ? fromEnvironment : ZIPSFX_SHARED_DIR;
    if (dir.empty()) return {};
    // A colon marks a path that already has a drive letter and must not get the Z: prefix.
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

// Gives UTF-8 with backslashes on every platform, so on Linux the result is not a path that the
// standard file functions would split into folders.
std::string systemPath(const fs::path& path) {
    std::string text = path.u8string();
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
        // create_directory returns false when the name is already taken, and the next round tries
        // a new counter value; other failures throw.
        if (fs::create_directory(path_)) break;
    }
}

TempDir::~TempDir() {
    std::error_code error;
    // A test may have taken away the owner's rights to the directory, which would stop the
    // removal. Both calls report through error, so a failed cleanup does not throw out of the
    // destructor.
    fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, error);
    fs::remove_all(path_, error);
}

std::string TempDir::path(const std::string& relative) const {
    return systemPath(path_ / fs::u8path(relative));
}

// Binary mode keeps line endings and control bytes unchanged. An empty file gives an empty string;
// only a failed open throws.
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
    // A failed open is caught here as well, since writing to a stream that is not open sets its
    // error state.
    if (!out) throw std::runtime_error("cannot write " + path.string());
}

// Appends 32768 times two characters, so the length grows by exactly 65536 and its low 16 bits
// stay the same: a path of 20 characters becomes 65556 long, which is 20 again when cut to 16
// bits.
std::string overlongPathCutTo(const std::string& path) {
    std::string overlong = path;
    overlong.reserve(path.size() + 65536);
    for (int i = 0; i < 65536 / 2; ++i) overlong += "\\a";
    return overlong;
}

#ifdef _WIN32

namespace {

// The Unix path of a Windows path, from Wine's own kernel32 export.
std::string unixPathOf(const fs::path& path) {
    using UnixFileName = char*(CDECL*)(const wchar_t*);
    const auto convert = reinterpret_cast<UnixFileName>(reinterpret_cast<void*>(
        GetProcAddress(GetModuleHandleA("kernel32"), "wine_get_unix_file_name")));
    // The export exists only in Wine's kernel32, so on real Windows the lookup gives null.
    if (convert == nullptr) throw std::runtime_error("not running under Wine");
    char* converted = convert(path.wstring().c_str());
    if (converted == nullptr) throw std::runtime_error("no Unix path for " + path.string());
    std::string result = converted;
    // The converted name comes from the process heap and is the caller's to free, after the copy
    // is made.
    HeapFree(GetProcessHeap(), 0, converted);
    return result;
}

}  // namespace

// Wine starts a Unix program for a Unix path but gives no handle to wait on, so the shell
// notes when it is done with a marker file beside the link.
void makeSymlink(const std::string& target, const fs::path& link) {
    const fs::path marker = link.string() + ".made";
    // The && makes the marker appear only after ln has succeeded, so the marker proves that the
    // link exists.
    std::string command = "/bin/sh -c \"ln -s '" + target + "' '" + unixPathOf(link) +
                          "' && touch '" + unixPathOf(marker) + "'\"";
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (!CreateProcessA(nullptr, &command[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                        &startup, &process))
        throw std::runtime_error("cannot start ln for " + link.string());
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    const std::string markerPath = systemPath(marker);
    // Polls every 10 ms, up to 3000 times, which is about 30 seconds. A failing ln leaves no
    // marker and therefore also ends in this timeout.
    for (int wait = 0; GetFileAttributesA(markerPath.c_str()) == INVALID_FILE_ATTRIBUTES; ++wait) {
        if (wait == 3000) throw std::runtime_error("ln made no link at " + link.string());
        Sleep(10);
    }
    // Removed so that the test's directory holds the link alone.
    DeleteFileA(markerPath.c_str());
}

#else

// The target is stored as given and need not exist, so dangling links can be made too.
void makeSymlink(const std::string& target, const fs::path& link) {
    std::error_code error;
    fs::create_symlink(target, link, error);
    if (error) throw std::runtime_error("cannot make the link " + link.string());
}

#endif

}  // namespace testsupport
