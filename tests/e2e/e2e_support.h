#pragma once
// Test-only helpers for the end-to-end tests, which run under Wine on the windows build:
// marked executables made from the real stub (a copy of the stub with the raw-data resources a
// test asks for, padding to 512 bytes, the marker and an archive), child processes with their
// exit codes, and whole extracted trees read back for comparison.

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>

namespace e2e {

namespace fs = std::filesystem;

// A path of the Unix side as Wine sees it (the Unix root is drive Z:).
fs::path fromUnix(const std::string& unixPath);

// The built stub, the RUN test program and the canary library (paths given by the build).
fs::path stubPath();
fs::path runTargetPath();
fs::path canaryPath();
// The installer-job test program and the Windows mksfx.
fs::path installerProbePath();
fs::path mksfxPath();
// The peers' results for each corpus archive, made before the tests (tests/support/
// unzip-reference describes the layout; test_unzip_reference.h reads it).
fs::path referenceDir();

// The DESTINATION resource: a type byte and, for type 4, the path with its terminator.
std::string destinationResource(unsigned char type, const std::string& path = std::string());
// The RUN resource: the text with its terminator.
std::string runResource(const std::string& command);

struct StubResources {
    std::optional<std::string> destination;
    std::optional<std::string> run;
};

// Writes stub (with `resources` added) + zero padding to a multiple of 512 + marker + archive.
// `installer`: the INSTALLER resource's bytes, if any; `title` the TITLE resource's;
// `overwrite` the OVERWRITE resource's.
void makeMarkedExecutable(const fs::path& output, const std::string& archive,
                          const StubResources& resources = {},
                          const std::optional<std::string>& installer = std::nullopt,
                          const std::optional<std::string>& title = std::nullopt,
                          const std::optional<std::string>& overwrite = std::nullopt);

// Runs `program` with `arguments` in `folder` and waits up to `timeoutSeconds`; returns its
// exit code. A program that does not end in time is killed and the test fails.
int runProgram(const fs::path& program, const std::string& arguments, const fs::path& folder,
               unsigned timeoutSeconds = 300);

struct Outcome {
    int exitCode;
    std::string errorOutput;  // what it wrote to its standard error
};

// As runProgram, with the program's standard error (and output) caught in a file of `folder`
// that is removed afterwards.
Outcome runCapturing(const fs::path& program, const std::string& arguments, const fs::path& folder,
                     unsigned timeoutSeconds = 300);

// A program started and not yet waited for; killed on destruction if it still runs.
class ChildProcess {
public:
    // Starts `program` with `arguments` in `folder`; the test fails if it cannot start.
    ChildProcess(const fs::path& program, const std::string& arguments, const fs::path& folder);
    // The same, with standard output and error set to `errorOutput` (an inheritable handle).
    ChildProcess(const fs::path& program, const std::string& arguments, const fs::path& folder,
                 void* errorOutput);
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    unsigned long id() const { return id_; }
    // The exit code once it ended within `seconds`; otherwise it is killed and the test fails.
    int wait(unsigned seconds);
    bool running() const;

private:
    void* process_ = nullptr;
    unsigned long id_ = 0;
};

struct FileState {
    std::string bytes;
    std::int64_t modifiedSeconds;  // since 1970, as the file system reports it (folders too)
};

// Every regular file under root by its relative path (UTF-8, with '/'), and the folders as
// "name/".
std::map<std::string, FileState> readTree(const fs::path& root);

// Waits up to `seconds` for `path` to appear (for what a started program writes).
bool waitForFile(const fs::path& path, unsigned seconds);

}  // namespace e2e
