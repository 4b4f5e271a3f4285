// See output_checks.h. Exclusive creation is the one step the standard library does not
// offer in C++17: on Windows it is CreateFile's CREATE_NEW, elsewhere the C library's "x"
// mode (open with O_EXCL, which also refuses to follow a link at that name).
#include "builder/output_checks.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "builder/sfx_builder.h"
#include "platform/win32.h"
#include "readers/output_names.h"

namespace fs = std::filesystem;

namespace builder {

namespace {

// Temporary names tried beside the target before giving up: X.mksfx-tmp, X.mksfx-tmp1, ...
constexpr int TEMPORARY_NAMES = 100;

#ifdef _WIN32
// Answers the open file, or null with the reason.
void* createNew(const std::string& path, bool& exists, std::string& reason) {
    HANDLE handle = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle != INVALID_HANDLE_VALUE) return handle;
    const DWORD error = GetLastError();
    exists = error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS;
    reason = "Windows error " + std::to_string(error);
    return nullptr;
}

bool writeAll(void* file, const std::string& bytes) {
    // WriteFile counts in 32 bits; 1 MiB at a time keeps every count small.
    constexpr size_t CHUNK = 1 << 20;
    for (size_t done = 0; done < bytes.size();) {
        const DWORD count = static_cast<DWORD>(std::min(CHUNK, bytes.size() - done));
        DWORD written = 0;
        if (!WriteFile(static_cast<HANDLE>(file), bytes.data() + done, count, &written, nullptr) || written != count)
            return false;
        done += count;
    }
    return true;
}

bool closeFile(void* file) { return CloseHandle(static_cast<HANDLE>(file)) != 0; }
#else
void* createNew(const std::string& path, bool& exists, std::string& reason) {
    std::FILE* file = std::fopen(path.c_str(), "wbx");
    if (file != nullptr) return file;
    exists = errno == EEXIST;
    reason = std::strerror(errno);
    return nullptr;
}

bool writeAll(void* file, const std::string& bytes) {
    return std::fwrite(bytes.data(), 1, bytes.size(), static_cast<std::FILE*>(file)) == bytes.size();
}

bool closeFile(void* file) { return std::fclose(static_cast<std::FILE*>(file)) == 0; }
#endif

}  // namespace

void checkOutputPath(const std::string& output, const std::string& input) {
    if (output.empty()) throw BuildError("the output name is empty");
    const fs::path path(output);
#ifdef _WIN32
    if (engine5::outputnames::isDeviceName(path.filename().string()))
        throw BuildError(output + " is the name of a Windows device; choose another file name");
#endif
    std::error_code error;
    const fs::file_status own = fs::symlink_status(path, error);
    if (fs::is_symlink(own))
        throw BuildError(output + " is a link; mksfx does not write through links: name the file itself");
    if (fs::exists(own)) {
        if (fs::is_directory(own)) throw BuildError(output + " is a folder; name the executable to write");
        if (!fs::is_regular_file(own))
            throw BuildError(output + " is not a regular file (a device?); name a new file or an executable to replace");
        if (fs::equivalent(path, fs::path(input), error))
            throw BuildError(output + " is the input; name another output file");
    }
    const fs::path folder = path.has_parent_path() ? path.parent_path() : fs::path(".");
    const fs::file_status folderStatus = fs::status(folder, error);
    if (!fs::exists(folderStatus))
        throw BuildError(output + ": the folder " + folder.string() + " does not exist; create it first");
    if (!fs::is_directory(folderStatus)) throw BuildError(output + ": " + folder.string() + " is not a folder");
}

void checkInputPath(const std::string& input) {
    std::error_code error;
    const fs::file_status status = fs::status(input, error);
    if (!fs::exists(status)) throw BuildError(input + ": no such file or folder");
    if (!fs::is_directory(status) && !fs::is_regular_file(status))
        throw BuildError(input + " is not a ZIP archive or a folder");
}

TemporaryOutput::TemporaryOutput(const std::string& target) : target_(target) {
    std::string reason;
    for (int attempt = 0; attempt < TEMPORARY_NAMES; ++attempt) {
        // Beside the target, so the final rename stays within one file system.
        const std::string candidate = target + ".mksfx-tmp" + (attempt == 0 ? "" : std::to_string(attempt));
        bool exists = false;
        file_ = createNew(candidate, exists, reason);
        if (file_ != nullptr) {
            path_ = candidate;
            return;
        }
        if (!exists) break;
    }
    throw BuildError(target + ": cannot create a temporary file beside it: " + reason);
}

TemporaryOutput::~TemporaryOutput() {
    if (file_ != nullptr) closeFile(file_);
    std::error_code ignored;
    if (!committed_) fs::remove(path_, ignored);
}

void TemporaryOutput::write(const std::string& bytes) {
    // Into the file created above, never reopened by name: nobody can slip another in between.
    const bool written = writeAll(file_, bytes);
    const bool closed = closeFile(file_);
    file_ = nullptr;
    if (!written || !closed) throw BuildError(target_ + ": cannot write: " + std::strerror(errno));
}

void TemporaryOutput::commit() {
    std::error_code error;
    fs::rename(path_, target_, error);
    if (error) throw BuildError(target_ + ": cannot create: " + error.message());
    committed_ = true;
}

std::string counted(unsigned long count, const char* one, const char* many) {
    return std::to_string(count) + " " + (count == 1 ? one : many);
}

}  // namespace builder
