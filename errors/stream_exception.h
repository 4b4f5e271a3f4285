#pragma once
// Stream failures (every thrower passes the kind "stream").

#include <string>

#include "errors/generic_exception.h"

namespace stream {

class Exception : public generic::exception {
public:
    Exception(const std::string& message, const std::string& kind)
        : generic::exception(message, kind) {}
};

}  // namespace stream
