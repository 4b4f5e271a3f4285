// See zip_extras.h. Every field is little-endian, as in all ZIP records.
#include "builder/zip_extras.h"

#include "builder/bytes.h"

namespace builder {
namespace zipextras {

namespace {

void appendU64(std::string& bytes, std::uint64_t value) {
    appendU32(bytes, static_cast<std::uint32_t>(value & 0xFFFFFFFF));
    appendU32(bytes, static_cast<std::uint32_t>(value >> 32));
}

std::string field(std::uint16_t id, const std::string& data) {
    std::string bytes;
    appendU16(bytes, id);
    appendU16(bytes, static_cast<std::uint16_t>(data.size()));
    return bytes + data;
}

}  // namespace

std::string unixTimeField(std::uint32_t modificationTime) {
    // Flags: bit 0, the modification time is present (and nothing else is).
    std::string data(1, '\x01');
    appendU32(data, modificationTime);
    return field(EXTRA_UNIX_TIME, data);
}

std::string zip64Field(std::optional<std::uint64_t> uncompressedSize,
                       std::optional<std::uint64_t> compressedSize,
                       std::optional<std::uint64_t> localHeaderOffset) {
    std::string data;
    for (const std::optional<std::uint64_t>& value :
         {uncompressedSize, compressedSize, localHeaderOffset})
        if (value) appendU64(data, *value);
    return field(EXTRA_ZIP64, data);
}

void writeZip64End(stream::Output& output, std::uint64_t entries, std::uint64_t size,
                   std::uint64_t offset, std::uint64_t recordPosition) {
    std::string bytes;
    appendU32(bytes, ZIP64_END_SIGNATURE);
    appendU64(bytes, ZIP64_END_REMAINING_SIZE);
    appendU16(bytes, VERSION_ZIP64);  // made by
    appendU16(bytes, VERSION_ZIP64);  // needed to extract
    appendU32(bytes, 0);              // this disk
    appendU32(bytes, 0);              // the disk where the directory starts
    appendU64(bytes, entries);        // on this disk
    appendU64(bytes, entries);        // in all
    appendU64(bytes, size);
    appendU64(bytes, offset);
    appendU32(bytes, ZIP64_LOCATOR_SIGNATURE);
    appendU32(bytes, 0);  // the disk of the ZIP64 end record
    appendU64(bytes, recordPosition);
    appendU32(bytes, 1);  // disks in all
    output.write(bytes.data(), static_cast<std::uint32_t>(bytes.size()));
}

}  // namespace zipextras
}  // namespace builder
