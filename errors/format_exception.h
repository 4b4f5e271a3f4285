#pragma once
// Failures while reading or writing a record format (every thrower passes the kind "format").

#include <string>

#include "errors/generic_exception.h"

namespace format {

class Exception : public generic::exception {
public:
    Exception(const std::string& message, const std::string& kind)
        : generic::exception(message, kind) {}
};

}  // namespace format
