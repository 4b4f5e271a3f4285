// See zip_extras.h. Every field is little-endian, as in all ZIP records.
#include "builder/zip_extras.h"

#include "stream/little_endian_output.h"
#include "stream/memory_output.h"
#include "zip/zip64_end_record.h"

namespace builder {
namespace zipextras {

namespace {

void write64(stream::LittleEndianOutput& out, std::uint64_t value) {
    out.write64(static_cast<std::uint32_t>(value), static_cast<std::uint32_t>(value >> 32));
}

// An extra-field block: its id, the size of its data, and the data `fill` writes.
template <typename Fill>
std::string field(std::uint16_t id, std::uint16_t dataSize, Fill fill) {
    stream::MemoryOutput bytes;
    stream::LittleEndianOutput out(bytes);
    out.write16(id);
    out.write16(dataSize);
    fill(out);
    return bytes.bytes();
}

}  // namespace

std::string unixTimeField(std::uint32_t modificationTime) {
    return field(format::zip::EXTRA_UNIX_TIME, 1 + 4, [&](stream::LittleEndianOutput& out) {
        // Flags: bit 0, the modification time is present (and nothing else is).
        out.write8(0x01);
        out.write32(modificationTime);
    });
}

std::string zip64Field(std::optional<std::uint64_t> uncompressedSize,
                       std::optional<std::uint64_t> compressedSize,
                       std::optional<std::uint64_t> localHeaderOffset) {
    const std::optional<std::uint64_t> values[] = {uncompressedSize, compressedSize,
                                                   localHeaderOffset};
    std::uint16_t dataSize = 0;
    for (const std::optional<std::uint64_t>& value : values)
        if (value) dataSize += 8;
    return field(format::zip::EXTRA_ZIP64, dataSize, [&](stream::LittleEndianOutput& out) {
        for (const std::optional<std::uint64_t>& value : values)
            if (value) write64(out, *value);
    });
}

void writeZip64End(stream::Output& output, std::uint64_t entries, std::uint64_t size,
                   std::uint64_t offset, std::uint64_t recordPosition) {
    // Built in memory first: the output sees one write, as it did for the hand-made bytes.
    stream::MemoryOutput bytes;
    format::zip::Zip64EndRecord record;
    record.versionMadeBy.set(format::zip::VERSION_ZIP64);
    record.versionNeeded.set(format::zip::VERSION_ZIP64);
    record.diskNumber.set(0);
    record.centralDirectoryDisk.set(0);  // the disk where the directory starts
    record.entriesOnDisk.set(entries);
    record.totalEntries.set(entries);
    record.centralDirectorySize.set(size);
    record.centralDirectoryOffset.set(offset);
    record.write(bytes);
    format::zip::Zip64EndLocator locator;
    locator.endRecordDisk.set(0);
    locator.endRecordOffset.set(recordPosition);
    locator.totalDisks.set(1);
    locator.write(bytes);
    output.write(bytes.bytes().data(), static_cast<std::uint32_t>(bytes.bytes().size()));
}

}  // namespace zipextras
}  // namespace builder
