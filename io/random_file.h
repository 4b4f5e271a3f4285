#pragma once
// io::random::File: the file the archive is read through. Beside io::File it can move to any
// position, knows sizes beyond 4 GiB and resizes a file both ways.

#include <cstdint>
#include <string>

#include "io/file.h"

namespace io {
namespace random {

class File : public io::File {
public:
    explicit File(const std::string& path) : io::File(path) {}
    // Adopts a handle that is already open, as io::File does.
    File(HANDLE handle, const std::string& path) : io::File(handle, path) {}
    // Like io::File, does not close the handle.
    ~File() override = default;

    std::uint64_t tell() override;
    // The whole 64-bit size.
    std::uint64_t size() override;
    // Sets the end of the file at newSize (shrinking or growing it) and returns to the
    // position it had, which may then lie beyond the end.
    void resize(std::uint64_t newSize) override;
    // Absolute positions only, and only below 2^63: the file pointer takes a signed 64-bit
    // distance.
    virtual void seek(std::uint64_t position);
};

}  // namespace random
}  // namespace io
