#pragma once
// Stream failures (every thrower passes the kind KIND, "stream"). File-system failures under
// a file stream stay io::Exception and pass through unchanged.

#include <string>

#include "errors/generic_exception.h"

namespace stream {

class Exception : public generic::exception {
public:
    static constexpr generic::Lineage LINEAGE{&generic::exception::LINEAGE};
    const generic::Lineage& lineage() const override { return LINEAGE; }

    static constexpr const char* KIND = "stream";

    Exception(const std::string& message, const std::string& kind)
        : generic::exception(message, kind) {}
};

}  // namespace stream
