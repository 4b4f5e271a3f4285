#pragma once
// Decompression failures (the kind is KIND, "algorithm", or the decoder's own name where it
// chooses one).

#include <string>

#include "errors/generic_exception.h"

namespace algorithm {

class Exception : public generic::exception {
public:
    static constexpr generic::Lineage LINEAGE{&generic::exception::LINEAGE};
    const generic::Lineage& lineage() const override { return LINEAGE; }

    static constexpr const char* KIND = "algorithm";

    Exception(const std::string& message, const std::string& kind)
        : generic::exception(message, kind) {}
};

}  // namespace algorithm
