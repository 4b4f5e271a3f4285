#pragma once
// io::File: the one way the system reaches the contents of a file. It names the file by its
// path and holds at most one Win32 handle. It does not close that handle when it is destroyed:
// its owner calls close() (the file streams do, also on failure paths). open() and create() do
// not close a handle already held either; callers close before they reopen.

#include <cstdint>
#include <string>

#include "io/entry.h"
#include "platform/win32.h"

namespace io {

class File : public Entry {
public:
    // The byte that resize() writes when it grows a file.
    static constexpr std::uint8_t FILL_BYTE = 0xBC;

    File() = default;
    explicit File(const std::string& path) : Entry(path) {}
    // Adopts a handle that is already open, exactly as if this object had opened it.
    File(HANDLE handle, const std::string& path) : Entry(path), handle_(handle) {}
    // Two objects closing one handle would close someone else's file: no copies.
    File(const File&) = delete;
    File& operator=(const File&) = delete;
    ~File() override = default;

    bool isOpen() const { return handle_ != INVALID_HANDLE_VALUE; }
    HANDLE handle() const { return handle_; }

    // Creates the file (read and write access, no sharing), emptying one that exists.
    void create() override;

    // The file times through the open handle, which stays open; a closed file is opened by
    // path for the one call.
    void setCreationFileTime(std::uint64_t fileTime) override;
    std::uint64_t creationFileTime() const override;
    void setModificationFileTime(std::uint64_t fileTime) override;
    std::uint64_t modificationFileTime() const override;
    void setAccessFileTime(std::uint64_t fileTime) override;
    std::uint64_t accessFileTime() const override;

    // The access and the modification time (either may be null: left alone) with one call,
    // through the open handle or, for a closed file or a folder, by path with one opening.
    // A failure throws as the single setter of the first time given would.
    void setAccessAndModificationFileTimes(const std::uint64_t* access,
                                           const std::uint64_t* modification);

    // Stores the path as given (no trailing-backslash removal), then open().
    virtual void open(const std::string& path);
    // Opens an existing file for reading, shared with other readers only.
    virtual void open();
    // Stores the path as given, then create().
    virtual void create(const std::string& path);
    // Stores the path as given and creates the file only if nothing has that name yet, not
    // even a link, which is never followed. Throws io::NameTakenException when something
    // has it, io::OutputException for any other failure.
    void createNew(const std::string& path);
    // Closes the handle if one is held; the object is closed afterwards even if that failed.
    virtual void close();
    // Returns the number of bytes read, which may be fewer than asked; 0 at the end.
    virtual std::uint32_t read(void* buffer, std::uint32_t count);
    // Reads at position without taking the handle's file pointer as its start: reads of
    // several users of one handle do not disturb each other. Where the pointer stands
    // afterwards is not defined. Fewer bytes than asked only at the end; 0 there.
    std::uint32_t readAt(std::uint64_t position, void* buffer, std::uint32_t count);
    // Writes all `count` bytes or throws io::OutputException.
    virtual void write(const void* buffer, std::uint32_t count);
    // Position and size are 32-bit values: files of 4 GiB or more are outside the design.
    virtual std::uint64_t tell();
    virtual std::uint64_t size();
    // Grows the file from the current position with FILL_BYTE; never shrinks it.
    virtual void resize(std::uint64_t newSize);
    // Closes the file if it is open, then deletes it.
    virtual void unlink();

protected:
    HANDLE handle_ = INVALID_HANDLE_VALUE;

private:
    std::uint64_t fileTimeByHandle(Time time) const;
    void setFileTimeByHandle(Time time, std::uint64_t fileTime);
};

}  // namespace io
