#pragma once
// Little-endian integers in byte buffers, for the builder's file formats (PE headers,
// resource trees, icon files). Every read is bounds-checked: the builder reads stubs and
// icons that the user names, so a short or damaged file must end in a clear error.

#include <cstdint>
#include <string>

#include "builder/builder_exception.h"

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

inline void appendU16(std::string& bytes, std::uint16_t value) {
    bytes.push_back(static_cast<char>(value & 0xFF));
    bytes.push_back(static_cast<char>(value >> 8));
}

inline void appendU32(std::string& bytes, std::uint32_t value) {
    appendU16(bytes, static_cast<std::uint16_t>(value & 0xFFFF));
    appendU16(bytes, static_cast<std::uint16_t>(value >> 16));
}

inline std::uint32_t alignUp(std::uint32_t value, std::uint32_t alignment) {
    return (value + alignment - 1) / alignment * alignment;
}

inline void padTo(std::string& bytes, std::uint32_t alignment) {
    bytes.resize(alignUp(static_cast<std::uint32_t>(bytes.size()), alignment), '\0');
}

}  // namespace builder
