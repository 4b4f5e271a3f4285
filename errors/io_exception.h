#pragma once
// File-system failures. All three share the kind "I/O"; the engine and the reader base turn
// them into Input or Output failures where an archive is opened or output is created.

#include <string>

#include "errors/generic_exception.h"

namespace io {

class Exception : public generic::exception {
public:
    static constexpr const char* KIND = "I/O";

    explicit Exception(const std::string& message) : generic::exception(message, KIND) {}
};

// A file cannot be opened for reading or read.
class InputException : public Exception {
public:
    explicit InputException(const std::string& message) : Exception(message) {}
};

// A file cannot be created or written.
class OutputException : public Exception {
public:
    explicit OutputException(const std::string& message) : Exception(message) {}
};

// A file cannot be created because something already has its name: a file, a folder, or a
// link that the existence tests follow to nothing. The creator may take another name.
class NameTakenException : public OutputException {
public:
    explicit NameTakenException(const std::string& message) : OutputException(message) {}
};

}  // namespace io
