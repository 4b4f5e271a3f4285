#pragma once
// File-system failures. All three share the kind "I/O"; the engine and the reader base turn
// them into Input or Output failures where an archive is opened or output is created. The
// thrower passes the Win32 last-error code of the call that failed, where there was one.

#include <cstdint>
#include <string>

#include "errors/generic_exception.h"

namespace io {

class Exception : public generic::exception {
public:
    static constexpr generic::Lineage LINEAGE{&generic::exception::LINEAGE};
    const generic::Lineage& lineage() const override { return LINEAGE; }

    static constexpr const char* KIND = "I/O";

    explicit Exception(const std::string& message, std::uint32_t systemError = NO_SYSTEM_ERROR)
        : generic::exception(message, KIND, systemError) {}
};

// A file cannot be opened for reading or read.
class InputException : public Exception {
public:
    static constexpr generic::Lineage LINEAGE{&Exception::LINEAGE};
    const generic::Lineage& lineage() const override { return LINEAGE; }

    explicit InputException(const std::string& message, std::uint32_t systemError = NO_SYSTEM_ERROR)
        : Exception(message, systemError) {}
};

// A file cannot be created or written.
class OutputException : public Exception {
public:
    static constexpr generic::Lineage LINEAGE{&Exception::LINEAGE};
    const generic::Lineage& lineage() const override { return LINEAGE; }

    explicit OutputException(const std::string& message,
                             std::uint32_t systemError = NO_SYSTEM_ERROR)
        : Exception(message, systemError) {}
};

// A file cannot be created because something already has its name: a file, a folder, or a
// link that the existence tests follow to nothing. The creator may take another name.
class NameTakenException : public OutputException {
public:
    static constexpr generic::Lineage LINEAGE{&OutputException::LINEAGE};
    const generic::Lineage& lineage() const override { return LINEAGE; }

    explicit NameTakenException(const std::string& message,
                                std::uint32_t systemError = NO_SYSTEM_ERROR)
        : OutputException(message, systemError) {}
};

}  // namespace io
