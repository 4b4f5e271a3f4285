#pragma once
// The seekable input over the archive file. An owning FileInput opened the file itself and
// closes it; a non-owning one is a second view on another FileInput's handle, sharing its
// file position, and never closes it. Each read is one system read: readers buffer.

#include <cstdint>
#include <string>

#include "io/random_file.h"
#include "platform/win32.h"
#include "stream/seekable_input.h"

namespace stream {

class FileInput final : public SeekableInput {
public:
    // Opens the file for reading, shared with other readers; throws io::InputException when
    // it cannot.
    explicit FileInput(const std::string& path);
    // A view on a handle that is already open (that of an owning FileInput on path); it
    // starts wherever that handle's position is.
    FileInput(HANDLE handle, const std::string& path);
    ~FileInput() override;

    std::uint32_t read(void* buffer, std::uint32_t count) override;
    int read() override;
    std::uint64_t tell() override;
    std::uint64_t size() override;
    // Closes the file if this object opened it; a view leaves the shared handle open.
    void close() override;
    // Absolute positions, 64 bits wide.
    void seek(std::uint64_t position) override;
    // One positioned system read; the handle's file pointer is left where it is not defined.
    std::uint32_t readAt(std::uint64_t position, void* buffer, std::uint32_t count) override;

    // Opens path for reading; the object owns the file afterwards.
    virtual void open(const std::string& path);

    HANDLE handle() const { return file_.handle(); }

private:
    io::random::File file_;
    bool owns_;
};

}  // namespace stream
