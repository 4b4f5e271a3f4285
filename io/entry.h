#pragma once
// io::Entry: a file or folder named by its path, with its times and attributes. It holds no
// handle: every operation here opens what it needs by path and closes it again. Reading and
// writing contents is io::File's job.

#include <cstdint>
#include <string>

#include "platform/win32.h"

namespace io {

class Entry {
public:
    Entry() = default;
    // Removes one trailing backslash: "C:\dir\" names "C:\dir", "C:\" names "C:".
    explicit Entry(const std::string& path);
    virtual ~Entry() = default;

    const std::string& path() const { return path_; }

    virtual bool exists() const;
    virtual void create() = 0;

    // Times as seconds since 1970-01-01 UTC, built on the file-time operations below. When
    // the Win32 route fails they fall back on the run-time's stat and utime and never throw
    // io::Exception; the creation-time setter just gives up.
    virtual void setCreationTime(std::uint32_t seconds);
    virtual std::uint32_t creationTime() const;
    virtual void setModificationTime(std::uint32_t seconds);
    virtual std::uint32_t modificationTime() const;
    virtual void setAccessTime(std::uint32_t seconds);
    virtual std::uint32_t accessTime() const;

    // Times as FILETIME values (100 ns units since 1601-01-01 UTC), by path: each call opens
    // the entry exclusively (folders too) for its one time and closes it again.
    virtual void setCreationFileTime(std::uint64_t fileTime);
    virtual std::uint64_t creationFileTime() const;
    virtual void setModificationFileTime(std::uint64_t fileTime);
    virtual std::uint64_t modificationFileTime() const;
    virtual void setAccessFileTime(std::uint64_t fileTime);
    virtual std::uint64_t accessFileTime() const;

    // Attributes, always by path. The whole-mask operations never throw; the single-bit ones
    // throw io::Exception when the attributes cannot be read or written.
    virtual void setNormal();
    virtual void setAttributes(std::uint32_t mask);
    virtual std::uint32_t attributes() const;
    virtual void setReadOnly(bool on);
    virtual bool isReadOnly() const;
    virtual void setArchive(bool on);
    virtual bool isArchive() const;
    virtual void setSystem(bool on);
    virtual bool isSystem() const;
    virtual void setHidden(bool on);
    virtual bool isHidden() const;

protected:
    enum class Time { Creation, Access, Modification };

    // Stores a path as given, without removing a trailing backslash.
    void setPath(const std::string& path) { path_ = path; }

    // Opens the entry by path for one time operation: exclusively, folders too; throws
    // io::Exception "cannot open " + path.
    HANDLE openForTimes(bool forWriting) const;
    static bool readTime(HANDLE handle, Time time, std::uint64_t& fileTime);
    static bool writeTime(HANDLE handle, Time time, std::uint64_t fileTime);
    [[noreturn]] void throwGetTimeFailure(Time time) const;
    [[noreturn]] void throwSetTimeFailure(Time time) const;
    std::uint64_t fileTimeByPath(Time time) const;
    void setFileTimeByPath(Time time, std::uint64_t fileTime);

private:
    std::uint32_t secondsOf(Time time) const;
    void setSecondsOf(Time time, std::uint32_t seconds);
    std::uint64_t fileTimeOf(Time time) const;
    void setFileTimeOf(Time time, std::uint64_t fileTime);
    bool hasAttribute(DWORD bit) const;
    void changeAttribute(DWORD bit, bool on);

    std::string path_;
};

}  // namespace io
