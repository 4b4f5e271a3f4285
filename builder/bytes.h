#pragma once
// Little-endian integers in byte buffers, for the builder's file formats (PE headers,
// resource trees, icon files). Every read is bounds-checked: the builder reads stubs and
// icons that the user names, so a short or damaged file must end in a clear error.
// Records are written with stream::LittleEndianOutput over a stream::MemoryOutput; putU16 and
// putU32 stay for what an output cannot do: changing a field inside bytes already made (a
// length known only at the end, a header of the stub being edited).

#include <cstdint>
#include <string>

#include "builder/builder_exception.h"
#include "stream/little_endian_output.h"
#include "stream/memory_output.h"

namespace builder {

inline void requireRange(const std::string& bytes, std::uint64_t offset, std::uint64_t length,
                         const char* what) {
    if (offset > bytes.size() || length > bytes.size() - offset)
        throw FormatError(std::string("truncated ") + what);
}

inline std::uint16_t readU16(const std::string& bytes, std::uint64_t offset, const char* what) {
    requireRange(bytes, offset, 2, what);
    auto byte = [&](std::uint64_t i) {
        return static_cast<std::uint16_t>(static_cast<std::uint8_t>(bytes[offset + i]));
    };
    return static_cast<std::uint16_t>(byte(0) | byte(1) << 8);
}

inline std::uint32_t readU32(const std::string& bytes, std::uint64_t offset, const char* what) {
    return readU16(bytes, offset, what) |
           static_cast<std::uint32_t>(readU16(bytes, offset + 2, what)) << 16;
}

inline void putU16(std::string& bytes, std::uint64_t offset, std::uint16_t value) {
    bytes.at(offset) = static_cast<char>(value & 0xFF);
    bytes.at(offset + 1) = static_cast<char>(value >> 8);
}

inline void putU32(std::string& bytes, std::uint64_t offset, std::uint32_t value) {
    putU16(bytes, offset, static_cast<std::uint16_t>(value & 0xFFFF));
    putU16(bytes, offset + 2, static_cast<std::uint16_t>(value >> 16));
}

inline std::uint32_t alignUp(std::uint32_t value, std::uint32_t alignment) {
    return (value + alignment - 1) / alignment * alignment;
}

inline void padTo(std::string& bytes, std::uint32_t alignment) {
    bytes.resize(alignUp(static_cast<std::uint32_t>(bytes.size()), alignment), '\0');
}

// Zero bytes up to the next multiple of `alignment` (counted from the output's start).
inline void padTo(stream::Output& out, std::uint32_t alignment) {
    out.fill(alignUp(static_cast<std::uint32_t>(out.tell()), alignment) - out.tell(), 0);
}

inline void writeBytes(stream::Output& out, const std::string& bytes) {
    out.write(bytes.data(), static_cast<std::uint32_t>(bytes.size()));
}

}  // namespace builder
