#pragma once
// Reading the blocks of a header's extra field that this system uses: the ZIP64 sizes and
// offset, and exact file times (NTFS and Info-ZIP's "UT"). Strict about each block's layout,
// tolerant of the field as a whole: a block that does not fit its stated size, or a field
// cut short, is taken as absent, never read beyond. Nothing here throws.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace format {
namespace zip {

// The data of the first block with this id, when the blocks up to and including it are well
// formed.
std::optional<std::string_view> findExtraBlock(const std::string& extraField, std::uint16_t id);

// The 64-bit values a header may move into its ZIP64 block. Which of them are there depends on
// which 32-bit (or 16-bit) fields hold the ZIP64 mark; they come in this order.
struct Zip64Values {
    std::uint64_t uncompressedSize = 0;
    std::uint64_t compressedSize = 0;
    std::uint64_t localHeaderOffset = 0;
    std::uint32_t diskNumberStart = 0;
};

// Which fields of Zip64Values the header marked as moved.
struct Zip64Wanted {
    bool uncompressedSize = false;
    bool compressedSize = false;
    bool localHeaderOffset = false;
    bool diskNumberStart = false;
};

// Replaces the wanted fields of `values` by those of the ZIP64 block. Answers false, and
// leaves `values` as they were, when there is no ZIP64 block or it is too short for them.
bool readZip64(const std::string& extraField, const Zip64Wanted& wanted, Zip64Values& values);

// Times as FILETIME values (100 ns since 1601-01-01 UTC); each absent unless a block gave it.
struct ExactTimes {
    std::optional<std::uint64_t> modification;
    std::optional<std::uint64_t> access;
    std::optional<std::uint64_t> creation;
};

// The NTFS block's times (tag 1), where there is one; otherwise the UT block's modification
// and access times (Unix seconds; a central header's UT block holds the modification time
// only). A FILETIME of 0 in the NTFS block means "not recorded".
ExactTimes readExactTimes(const std::string& extraField);

}  // namespace zip
}  // namespace format
