#pragma once
// Helpers for the unit tests of every folder: where the shared test corpus is, temporary
// folders that clean up after themselves, whole-file reads and writes. Test code only: it may
// use the standard file system library, which the system itself never does.

#include <filesystem>
#include <string>

namespace testsupport {

// The shared folder beside the checkout (corpus/, bench/), or an empty path when it is absent.
std::filesystem::path sharedDir();
// The folder of real archives made by other tools, or an empty path when it is absent.
std::filesystem::path corpusDir();

// A path as the system writes it: UTF-8 with backslashes (the POSIX stand-in turns them back
// at the boundary), and on Windows under Wine a drive letter for the Unix root.
std::string systemPath(const std::filesystem::path& path);

// A fresh empty folder, removed with everything in it when the object goes.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& native() const { return path_; }
    // The folder, or a name inside it (UTF-8), in the system's form.
    std::string path() const { return systemPath(path_); }
    std::string path(const std::string& relative) const;

private:
    std::filesystem::path path_;
};

// A path far too long for the system's calls that a 16-bit length, as Wine's ANSI calls keep
// it, would cut back to exactly `path`: `path` followed by 65,536 more characters.
std::string overlongPathCutTo(const std::string& path);

// Makes `link` a symbolic link to `target` (kept as given, typically relative and pointing
// nowhere). Under Wine the link is made on the Unix side, since Wine cannot make one; throws
// std::runtime_error when it cannot be made.
void makeSymlink(const std::string& target, const std::filesystem::path& link);

std::string readFile(const std::filesystem::path& path);
void writeFile(const std::filesystem::path& path, const std::string& bytes);

}  // namespace testsupport

// Skips the current test when the shared corpus is not beside the checkout.
#define ZIPSFX_REQUIRE_CORPUS()                                                      \
    do {                                                                             \
        if (::testsupport::corpusDir().empty())                                      \
            GTEST_SKIP() << "../shared/corpus is absent: real-archive test skipped"; \
    } while (0)
