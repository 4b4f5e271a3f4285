// See output_checks.h. The temporary file is the system's io::random::File, created with
// CREATE_NEW, which fails when anything has the name, a link included, and is never followed;
// it goes through the path seam, which takes the UTF-8 name to the wide call, as do the final
// rename and the removal of a temporary file left behind. The checks by name (what a name is:
// a link, a folder, a file, the input itself) use the standard library, which is given the
// names as UTF-8 (fs::u8path) and hands them to the wide calls on Windows.
#include "builder/output_checks.h"

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>

#include "app/error_message.h"
#include "builder/input_file.h"
#include "builder/sfx_builder.h"
#include "engine/output_names.h"
#include "errors/io_exception.h"
#include "io/file_name_calls.h"

namespace fs = std::filesystem;

namespace builder {

namespace {

// Temporary names tried beside the target before giving up: X.mksfx-tmp, X.mksfx-tmp1, ...
constexpr int TEMPORARY_NAMES = 100;

// The file calls count in 32 bits; 1 MiB at a time keeps every count small.
constexpr size_t CHUNK = 1 << 20;

// The temporary file being written, for the signal handler: a fixed buffer it can read
// without allocating, and a flag set only while the buffer holds a whole path.
char pendingTemporary[4096];
volatile std::sig_atomic_t temporaryPending = 0;

void notePending(const std::string& path) {
    temporaryPending = 0;
    if (path.size() >= sizeof pendingTemporary) return;
    std::memcpy(pendingTemporary, path.c_str(), path.size() + 1);
    temporaryPending = 1;
}

extern "C" void removeTemporaryAndEnd(int signal) {
    if (temporaryPending != 0) {
        temporaryPending = 0;
        // An open file can be removed on POSIX; its name goes, the process ends right after.
        std::remove(pendingTemporary);
    }
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

}  // namespace

void removeTemporaryOnInterrupt() {
    std::signal(SIGINT, removeTemporaryAndEnd);
    std::signal(SIGTERM, removeTemporaryAndEnd);
}

void checkOutputPath(const std::string& output, const std::string& input) {
    if (output.empty()) throw BuildError("the output name is empty");
    const fs::path path = fs::u8path(output);
#ifdef _WIN32
    if (engine5::outputnames::isDeviceName(path.filename().string()))
        throw BuildError(output + " is the name of a Windows device; choose another file name");
#endif
    std::error_code error;
    const fs::file_status own = fs::symlink_status(path, error);
    if (fs::is_symlink(own))
        throw BuildError(output +
                         " is a link; mksfx does not write through links: name the file itself");
    if (fs::exists(own)) {
        if (fs::is_directory(own))
            throw BuildError(output + " is a folder; name the executable to write");
        if (!fs::is_regular_file(own))
            throw BuildError(
                output +
                " is not a regular file (a device?); name a new file or an executable to replace");
        if (fs::equivalent(path, fs::u8path(input), error))
            throw BuildError(output + " is the input; name another output file");
    }
    const fs::path folder = path.has_parent_path() ? path.parent_path() : fs::path(".");
    const fs::file_status folderStatus = fs::status(folder, error);
    if (!fs::exists(folderStatus))
        throw BuildError(output + ": the folder " + folder.u8string() +
                         " does not exist; create it first");
    if (!fs::is_directory(folderStatus))
        throw BuildError(output + ": " + folder.u8string() + " is not a folder");
}

void checkInputPath(const std::string& input) {
    std::error_code error;
    const fs::file_status status = fs::status(fs::u8path(input), error);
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
        auto file = std::make_unique<io::random::File>(candidate);
        try {
            file->createNew(candidate);
            file_ = std::move(file);
            path_ = candidate;
            notePending(path_);
            return;
        } catch (const io::NameTakenException&) {
            // Someone else's file: left alone, the next name is tried.
        } catch (const std::exception& failure) {
            reason = failureReason(failure);
            break;
        }
        reason = "every temporary name is taken";
    }
    throw BuildError(target + ": cannot create a temporary file beside it: " + reason);
}

TemporaryOutput::~TemporaryOutput() {
    temporaryPending = 0;
    if (file_ != nullptr) {
        try {
            file_->close();
        } catch (const std::exception&) {
            // The file goes anyway.
        }
    }
    if (!committed_ && !path_.empty()) io::filenamecalls::deleteFile(path_);
}

void TemporaryOutput::fail(const char* what, const std::exception& failure) const {
    throw BuildError(target_ + ": cannot " + what + ": " + failureReason(failure));
}

// Into the file created above, never reopened by name: nobody can slip another in between.
void TemporaryOutput::write(const void* bytes, size_t count) {
    if (file_ == nullptr) throw BuildError(target_ + ": cannot write: the file is closed");
    const auto* data = static_cast<const char*>(bytes);
    try {
        for (size_t done = 0; done < count;) {
            const auto piece = static_cast<std::uint32_t>(std::min(CHUNK, count - done));
            file_->write(data + done, piece);
            done += piece;
        }
    } catch (const std::exception& failure) {
        fail("write", failure);
    }
}

size_t TemporaryOutput::read(void* bytes, size_t count) {
    if (file_ == nullptr) throw BuildError(target_ + ": cannot read back: the file is closed");
    auto* data = static_cast<char*>(bytes);
    size_t got = 0;
    try {
        while (got < count) {
            const auto piece = static_cast<std::uint32_t>(std::min(CHUNK, count - got));
            const std::uint32_t read = file_->read(data + got, piece);
            got += read;
            if (read < piece) break;
        }
    } catch (const std::exception& failure) {
        fail("read back what was written", failure);
    }
    return got;
}

void TemporaryOutput::seek(std::uint64_t position) {
    if (file_ == nullptr) throw BuildError(target_ + ": cannot move in the file: it is closed");
    try {
        file_->seek(position);
    } catch (const std::exception& failure) {
        fail("move in the file", failure);
    }
}

void TemporaryOutput::shorten(std::uint64_t size) {
    if (file_ == nullptr) throw BuildError(path_ + ": cannot shorten: the file is closed");
    try {
        file_->resize(size);
    } catch (const std::exception& failure) {
        throw BuildError(path_ + ": cannot shorten: " + failureReason(failure));
    }
}

void TemporaryOutput::close() {
    if (file_ == nullptr) return;
    std::unique_ptr<io::random::File> file = std::move(file_);
    try {
        file->close();
    } catch (const std::exception& failure) {
        fail("write", failure);
    }
}

void TemporaryOutput::commit() {
    if (!io::filenamecalls::replaceFile(path_, target_))
        throw BuildError(target_ + ": cannot create: " + systemReason(GetLastError()));
    temporaryPending = 0;
    committed_ = true;
}

std::string systemReason(std::uint32_t code) {
    const std::string text = app::systemErrorText(code);
    return text.empty() ? "system error " + std::to_string(code) : text;
}

std::string counted(unsigned long count, const char* one, const char* many) {
    return std::to_string(count) + " " + (count == 1 ? one : many);
}

}  // namespace builder
