#pragma once
// The builder's failures, members of the system's exception family. Each is one line that
// names the file and the reason; mksfx prints it as it is, so what() gives the message itself
// (the stub's members leave what() alone: the stub shows userText()). The class tells the
// catch sites which layer failed: a usage error exits with 2, the others with 1, and the
// build turns format and archive failures into build errors that name their file.

#include <string>

#include "errors/generic_exception.h"

namespace builder {

class Exception : public generic::exception {
public:
    static constexpr generic::Lineage LINEAGE{&generic::exception::LINEAGE};
    const generic::Lineage& lineage() const override { return LINEAGE; }

    Exception(const std::string& message, const char* kind) : generic::exception(message, kind) {}

    const char* what() const noexcept override { return message().c_str(); }
};

// A command line mksfx cannot take; the message says why.
class UsageError : public Exception {
public:
    static constexpr generic::Lineage LINEAGE{&Exception::LINEAGE};
    const generic::Lineage& lineage() const override { return LINEAGE; }

    static constexpr const char* KIND = "usage";

    explicit UsageError(const std::string& message) : Exception(message, KIND) {}
};

// A config file (mksfx --config) mksfx cannot take: the message names the file, the line and
// the key. A usage error, since the file stands for options of the command line.
class ConfigError : public UsageError {
public:
    static constexpr generic::Lineage LINEAGE{&UsageError::LINEAGE};
    const generic::Lineage& lineage() const override { return LINEAGE; }

    using UsageError::UsageError;
};

// A failure of the build; the message names the file and the reason.
class BuildError : public Exception {
public:
    static constexpr generic::Lineage LINEAGE{&Exception::LINEAGE};
    const generic::Lineage& lineage() const override { return LINEAGE; }

    static constexpr const char* KIND = "build";

    explicit BuildError(const std::string& message) : Exception(message, KIND) {}
};

// A file the builder cannot use: the message names what is wrong with it.
class FormatError : public Exception {
public:
    static constexpr generic::Lineage LINEAGE{&Exception::LINEAGE};
    const generic::Lineage& lineage() const override { return LINEAGE; }

    static constexpr const char* KIND = "format";

    explicit FormatError(const std::string& message) : Exception(message, KIND) {}
};

// An input that is no ZIP archive at all: no end record, or one that does not read.
class NotZipError : public FormatError {
public:
    static constexpr generic::Lineage LINEAGE{&FormatError::LINEAGE};
    const generic::Lineage& lineage() const override { return LINEAGE; }

    using FormatError::FormatError;
};

// A folder that cannot be archived; the message names the file and the reason.
class ArchiveError : public Exception {
public:
    static constexpr generic::Lineage LINEAGE{&Exception::LINEAGE};
    const generic::Lineage& lineage() const override { return LINEAGE; }

    static constexpr const char* KIND = "archive";

    explicit ArchiveError(const std::string& message) : Exception(message, KIND) {}
};

}  // namespace builder
