// See input_file.h.
#include "builder/input_file.h"

#include <algorithm>

#include "builder/output_checks.h"
#include "builder/sfx_builder.h"
#include "errors/generic_exception.h"

namespace builder {

namespace {

// Large enough for a run of central headers, small beside the 64 MiB mksfx keeps to.
constexpr std::uint32_t BLOCK_SIZE = 256 * 1024;

}  // namespace

// Tries the sources in order: what() for exceptions outside the generic family and for those that
// are an Exception, then the system's words when an error code is set, and userText for the rest.
std::string failureReason(const std::exception& failure) {
    const auto* system = dynamic_cast<const generic::exception*>(&failure);
    if (system == nullptr || system->isA<Exception>()) return failure.what();
    if (system->systemError() != generic::exception::NO_SYSTEM_ERROR)
        return systemReason(system->systemError());
    return generic::userText(*system);
}

// The base starts with size 0 because the size is known only once the file is open; setSize then
// supplies it.
InputFile::InputFile(const std::string& path) : BlockInput(0, BLOCK_SIZE), file_(path) {
    try {
        file_.open();
        setSize(file_.size());
    } catch (const std::exception& failure) {
        const std::string reason = failureReason(failure);
        // The destructor does not run when a constructor throws, so the file is closed here. A
        // failing close is swallowed to keep the first reason.
        try {
            file_.close();
        } catch (const std::exception&) {
        }
        throw BuildError(path + ": cannot read: " + reason);
    }
}

InputFile::~InputFile() {
    try {
        file_.close();
    } catch (const std::exception&) {
        // Read only: nothing is lost when the close fails.
    }
}

// A read may give fewer bytes than asked, so it repeats until count is reached. A result below
// count means the file ended first.
std::uint32_t InputFile::fetch(std::uint64_t position, void* buffer, std::uint32_t count) {
    try {
        file_.seek(position);
        auto* bytes = static_cast<char*>(buffer);
        std::uint32_t done = 0;
        while (done < count) {
            const std::uint32_t got = file_.read(bytes + done, count - done);
            if (got == 0) break;
            done += got;
        }
        return done;
    } catch (const std::exception& failure) {
        throw BuildError(file_.path() + ": cannot read: " + failureReason(failure));
    }
}

std::string readWholeFile(const std::string& path, const char* what) {
    io::random::File file(path);
    std::string bytes;
    try {
        file.open();
        bytes.resize(static_cast<size_t>(file.size()));
        size_t done = 0;
        while (done < bytes.size()) {
            // Each request is capped at 1 MiB, which also keeps the count within 32 bits: with
            // full reads, a 2.5 MiB file takes requests of 1, 1 and 0.5 MiB.
            const std::uint32_t got = file.read(
                &bytes[done],
                static_cast<std::uint32_t>(std::min<size_t>(bytes.size() - done, 1 << 20)));
            if (got == 0) break;
            done += got;
        }
        // Drops the unfilled tail when the file ended before the size it had reported.
        bytes.resize(done);
        file.close();
    } catch (const std::exception& failure) {
        const std::string reason = failureReason(failure);
        try {
            file.close();
        } catch (const std::exception&) {
        }
        throw BuildError(path + ": cannot read the " + what + ": " + reason);
    }
    return bytes;
}

}  // namespace builder
