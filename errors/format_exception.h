#pragma once
// Failures while reading or writing a record format (every thrower passes the kind KIND,
// "format").
// It carries the message and the kind only, no offset: a record does not know where in the
// archive it stands.

#include <string>

#include "errors/generic_exception.h"

namespace format {

class Exception : public generic::exception {
public:
    static constexpr generic::Lineage LINEAGE{&generic::exception::LINEAGE};
    const generic::Lineage& lineage() const override { return LINEAGE; }

    static constexpr const char* KIND = "format";

    Exception(const std::string& message, const std::string& kind)
        : generic::exception(message, kind) {}
};

}  // namespace format
