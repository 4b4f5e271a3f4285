#pragma once
// The base of running checksums over the bytes of a stream: a register that starts at an
// initial value and is updated byte by byte.

#include <cstdint>

#include "values/value.h"

namespace algorithm {

class Checksum {
public:
    explicit Checksum(std::uint32_t initialValue) : initial(initialValue), value(initialValue) {}
    virtual ~Checksum() = default;
    Checksum(const Checksum&) = delete;
    Checksum& operator=(const Checksum&) = delete;

    virtual void reset() { value.set(initial.read()); }
    virtual void update(const std::uint8_t* bytes, std::uint32_t count) = 0;
    virtual void update(std::uint8_t byte) = 0;
    // Ends a run of updates; nothing to do for the checksums of this system.
    virtual void finish() {}

    engine5::Value<std::uint32_t> initial;
    engine5::Value<std::uint32_t> value;
};

}  // namespace algorithm
