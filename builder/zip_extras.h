#pragma once
// The ZIP records mksfx writes beyond the system's own header records: the extra fields for
// the exact time (0x5455) and for ZIP64 sizes and offsets (0x0001), and the ZIP64 end record
// with its locator. Writing only: the stub's reader has its own reading of them.

#include <cstdint>
#include <optional>
#include <string>

#include "stream/output.h"

namespace builder {
namespace zipextras {

// A 32-bit size or offset that does not fit is stored as all bits set, its value in ZIP64
// records; a 16-bit entry count likewise.
constexpr std::uint32_t ZIP64_MARK = 0xFFFFFFFF;
constexpr std::uint16_t ZIP64_COUNT_MARK = 0xFFFF;
// Version needed to extract (and made by) of entries and archives with ZIP64 records: 4.5.
constexpr std::uint16_t VERSION_ZIP64 = 45;
// General-purpose flag bit 11: the name (and comment) are UTF-8.
constexpr std::uint16_t FLAG_UTF8 = 0x0800;

constexpr std::uint16_t EXTRA_ZIP64 = 0x0001;
constexpr std::uint16_t EXTRA_UNIX_TIME = 0x5455;
constexpr std::uint32_t ZIP64_END_SIGNATURE = 0x06064B50;
constexpr std::uint32_t ZIP64_LOCATOR_SIGNATURE = 0x07064B50;
// The ZIP64 end record without its signature and size field, as its size field counts it,
// and the locator.
constexpr std::uint64_t ZIP64_END_REMAINING_SIZE = 44;
constexpr std::uint32_t ZIP64_END_SIZE = 4 + 8 + 44;
constexpr std::uint32_t ZIP64_LOCATOR_SIZE = 20;

// Whether a size or an offset must go into a ZIP64 field.
inline bool needsZip64(std::uint64_t value) {
    return value >= ZIP64_MARK;
}

// The 0x5455 field with the modification time only (flags bit 0), in seconds since
// 1970-01-01 UTC; local and central header carry the same one.
std::string unixTimeField(std::uint32_t modificationTime);

// The 0x0001 field with the given values in the order the format fixes: uncompressed size,
// compressed size, local header offset. Each absent value is left out.
std::string zip64Field(std::optional<std::uint64_t> uncompressedSize,
                       std::optional<std::uint64_t> compressedSize,
                       std::optional<std::uint64_t> localHeaderOffset);

// The ZIP64 end record for a directory of `entries` entries, `size` bytes at `offset`, followed
// by its locator, which points at `recordPosition`, where the record is written.
void writeZip64End(stream::Output& output, std::uint64_t entries, std::uint64_t size,
                   std::uint64_t offset, std::uint64_t recordPosition);

}  // namespace zipextras
}  // namespace builder
