#pragma once
// What mksfx checks about the files it is named before it does any work, and the temporary
// file it writes the output to. It writes nothing but a file it created itself, and replaces
// nothing but a regular file: never a link (nor what it points to), a folder, a device, or
// the input.

#include <cstddef>
#include <cstdint>
#include <exception>
#include <memory>
#include <string>

#include "io/random_file.h"

namespace builder {

// Throws BuildError, with what to do, when the output cannot be written: its folder is
// missing, it is a link, a folder, a device or anything but a regular file, it is the
// input, or (on Windows) its name is a device name.
void checkOutputPath(const std::string& output, const std::string& input);
// Throws BuildError when the input is missing or neither a regular file nor a folder.
void checkInputPath(const std::string& input);

// A new file beside the target, created exclusively under a name nobody else uses (an
// existing file of that name is left alone and the next name tried), open for writing and
// reading back until close(). Removed when the object goes, unless it was moved into place.
class TemporaryOutput {
public:
    explicit TemporaryOutput(const std::string& target);
    ~TemporaryOutput();
    TemporaryOutput(const TemporaryOutput&) = delete;
    TemporaryOutput& operator=(const TemporaryOutput&) = delete;

    const std::string& path() const { return path_; }
    // Writes all bytes at the file position and moves it on; failures name the target.
    void write(const void* bytes, size_t count);
    // Reads up to count bytes at the file position; answers how many (fewer at the end).
    size_t read(void* bytes, size_t count);
    // Moves the file position, also beyond 4 GiB.
    void seek(std::uint64_t position);
    // Cuts the file to `size` bytes; failures name the temporary file.
    void shorten(std::uint64_t size);
    // Closes the file; failures name the target.
    void close();
    // Renames the closed file to the target, replacing a regular file there.
    void commit();

private:
    [[noreturn]] void fail(const char* what, const std::exception& failure) const;

    std::string target_;
    std::string path_;
    std::unique_ptr<io::random::File> file_;  // open from creation until close()
    bool committed_ = false;
};

// From now on, SIGINT and SIGTERM first remove the temporary file being written, if any, and
// then end the process as they would have. For the program, not the library: its callers
// keep their own handlers.
void removeTemporaryOnInterrupt();

// The system's words for a Win32 error code (FormatMessage; the stand-in's strerror), or
// its number when the system has none.
std::string systemReason(std::uint32_t code);

// "1 file", "2 files": the count with the noun in the form it needs.
std::string counted(unsigned long count, const char* one, const char* many);

}  // namespace builder
