#pragma once
// The ZIP records mksfx writes beyond the system's own header records: the extra fields for
// the exact time (0x5455) and for ZIP64 sizes and offsets (0x0001), and the ZIP64 end record
// with its locator. The format's numbers are those of zip/zip_format.h.

#include <cstdint>
#include <optional>
#include <string>

#include "stream/output.h"
#include "zip/zip_format.h"

namespace builder {
namespace zipextras {

// Whether a size or an offset must go into a ZIP64 field: a 32-bit one that does not fit is
// stored as the mark, its value in ZIP64 records.
inline bool needsZip64(std::uint64_t value) {
    return value >= format::zip::ZIP64_MARK_32;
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
