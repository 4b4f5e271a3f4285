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
#include "engine/output_names.h"
#include "platform/win32.h"

namespace fs = std::filesystem;

namespace builder {

namespace {

// Temporary names tried beside the target before giving up: X.mksfx-tmp, X.mksfx-tmp1, ...
constexpr int TEMPORARY_NAMES = 100;

#ifdef _WIN32
// Answers the open file, or null with the reason.
void* createNew(const std::string& path, bool& exists, std::string& reason) {
    // The share mode 0 keeps others from opening the file while this handle is open. It also means
    // the file has to be closed before it can be renamed or removed.
    HANDLE handle = CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle != INVALID_HANDLE_VALUE) return handle;
    const DWORD error = GetLastError();
    // Tells the caller whether another name is worth trying. For any other error it stays false.
    exists = error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS;
    reason = "Windows error " + std::to_string(error);
    return nullptr;
}

// ReadFile and WriteFile count in 32 bits; 1 MiB at a time keeps every count small.
constexpr size_t CHUNK = 1 << 20;

// A count of 2.5 MiB goes out as two pieces of 1048576 bytes and one of 524288. A piece written
// only in part counts as a failure, and a count of 0 succeeds without a call.
bool writeAll(void* file, const void* bytes, size_t count) {
    const auto* data = static_cast<const char*>(bytes);
    for (size_t done = 0; done < count;) {
        const DWORD piece = static_cast<DWORD>(std::min(CHUNK, count - done));
        DWORD written = 0;
        if (!WriteFile(static_cast<HANDLE>(file), data + done, piece, &written, nullptr) ||
            written != piece)
            return false;
        done += piece;
    }
    return true;
}

// Reaching the end of the file is no failure: the result is true and got tells how much there was.
bool readSome(void* file, void* bytes, size_t count, size_t& got) {
    auto* data = static_cast<char*>(bytes);
    got = 0;
    while (got < count) {
        const DWORD piece = static_cast<DWORD>(std::min(CHUNK, count - got));
        DWORD read = 0;
        if (!ReadFile(static_cast<HANDLE>(file), data + got, piece, &read, nullptr)) return false;
        got += read;
        // A short piece means the end. If the file ends exactly with a piece, the next call reads
        // 0 bytes and stops the loop here too.
        if (read < piece) break;
    }
    return true;
}

bool seekTo(void* file, std::uint64_t position) {
    LARGE_INTEGER distance;
    distance.QuadPart = static_cast<LONGLONG>(position);
    return SetFilePointerEx(static_cast<HANDLE>(file), distance, nullptr, FILE_BEGIN) != 0;
}

bool closeFile(void* file) {
    return CloseHandle(static_cast<HANDLE>(file)) != 0;
}
#else
void* createNew(const std::string& path, bool& exists, std::string& reason) {
    // "w+" opens for writing and reading back, "b" keeps the bytes as they are, and "x" makes the
    // call fail when the name is taken.
    std::FILE* file = std::fopen(path.c_str(), "w+bx");
    if (file != nullptr) return file;
    exists = errno == EEXIST;
    reason = std::strerror(errno);
    return nullptr;
}

bool writeAll(void* file, const void* bytes, size_t count) {
    return std::fwrite(bytes, 1, count, static_cast<std::FILE*>(file)) == count;
}

bool readSome(void* file, void* bytes, size_t count, size_t& got) {
    got = std::fread(bytes, 1, count, static_cast<std::FILE*>(file));
    // fread also answers fewer bytes at the end of the file, so only the error flag tells a
    // failure from the end.
    return !std::ferror(static_cast<std::FILE*>(file));
}

// The C library switches between writing and reading at a seek, and every read and write
// here follows one.
bool seekTo(void* file, std::uint64_t position) {
    return fseeko(static_cast<std::FILE*>(file), static_cast<off_t>(position), SEEK_SET) == 0;
}

// fclose writes out what is still buffered, so a full disk may show only here. That is why the
// result matters.
bool closeFile(void* file) {
    return std::fclose(static_cast<std::FILE*>(file)) == 0;
}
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
    // Looks at the name itself without following a link, so a link whose target is missing is
    // still seen as a link and not as a free name.
    const fs::file_status own = fs::symlink_status(path, error);
    if (fs::is_symlink(own))
        throw BuildError(output +
                         " is a link; mksfx does not write through links: name the file itself");
    // A name that does not exist yet skips this block and needs only its folder checked.
    if (fs::exists(own)) {
        if (fs::is_directory(own))
            throw BuildError(output + " is a folder; name the executable to write");
        if (!fs::is_regular_file(own))
            throw BuildError(
                output +
                " is not a regular file (a device?); name a new file or an executable to replace");
        // Compares the files, not the spellings, so "in.zip" and "./in.zip" are recognised as one.
        if (fs::equivalent(path, fs::path(input), error))
            throw BuildError(output + " is the input; name another output file");
    }
    // A bare name such as "out.exe" has no folder part and is written to the current one.
    const fs::path folder = path.has_parent_path() ? path.parent_path() : fs::path(".");
    // Follows links, unlike the check of the output itself: a link to a folder is accepted as the
    // folder.
    const fs::file_status folderStatus = fs::status(folder, error);
    if (!fs::exists(folderStatus))
        throw BuildError(output + ": the folder " + folder.string() +
                         " does not exist; create it first");
    if (!fs::is_directory(folderStatus))
        throw BuildError(output + ": " + folder.string() + " is not a folder");
}

void checkInputPath(const std::string& input) {
    std::error_code error;
    // Links are followed here, since the input is only read. Whether a regular file really is a
    // ZIP is not decided here.
    const fs::file_status status = fs::status(input, error);
    if (!fs::exists(status)) throw BuildError(input + ": no such file or folder");
    if (!fs::is_directory(status) && !fs::is_regular_file(status))
        throw BuildError(input + " is not a ZIP archive or a folder");
}

TemporaryOutput::TemporaryOutput(const std::string& target) : target_(target) {
    std::string reason;
    for (int attempt = 0; attempt < TEMPORARY_NAMES; ++attempt) {
        // Beside the target, so the final rename stays within one file system.
        const std::string candidate =
            target + ".mksfx-tmp" + (attempt == 0 ? "" : std::to_string(attempt));
        // Reset for each attempt, because createNew does not set it on success.
        bool exists = false;
        file_ = createNew(candidate, exists, reason);
        if (file_ != nullptr) {
            path_ = candidate;
            return;
        }
        // Only a taken name is worth another attempt. A missing folder or a lack of permission
        // would fail the same way for all the names, so the loop ends and the reason is reported.
        if (!exists) break;
    }
    throw BuildError(target + ": cannot create a temporary file beside it: " + reason);
}

// Closes before removing, because Windows does not delete a file that is open without sharing.
// Errors are dropped, as a destructor may run while another exception is on its way.
TemporaryOutput::~TemporaryOutput() {
    if (file_ != nullptr) closeFile(file_);
    std::error_code ignored;
    if (!committed_) fs::remove(path_, ignored);
}

void TemporaryOutput::fail(const char* what) const {
    throw BuildError(target_ + ": cannot " + what + ": " + std::strerror(errno));
}

// Into the file created above, never reopened by name: nobody can slip another in between.
void TemporaryOutput::write(const void* bytes, size_t count) {
    if (file_ == nullptr || !writeAll(file_, bytes, count)) fail("write");
}

size_t TemporaryOutput::read(void* bytes, size_t count) {
    size_t got = 0;
    if (file_ == nullptr || !readSome(file_, bytes, count, got)) fail("read back what was written");
    return got;
}

void TemporaryOutput::seek(std::uint64_t position) {
    if (file_ == nullptr || !seekTo(file_, position)) fail("move in the file");
}

void TemporaryOutput::close() {
    if (file_ == nullptr) return;
    const bool closed = closeFile(file_);
    // Cleared before the failure is thrown, so the destructor does not close the file a second
    // time. From then on write, read and seek fail, and another close() does nothing.
    file_ = nullptr;
    if (!closed) fail("write");
}

// Call close() first, so that all bytes are written and Windows allows the rename. Until the
// rename an older file at the target stays whole, and if it fails committed_ stays false and the
// destructor removes the temporary file.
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
