// See archive_offsets.h. The records are read with the system's own record classes, so the
// builder finds the end record exactly where the stub will.
#include "builder/archive_offsets.h"

#include <algorithm>
#include <optional>
#include <string_view>
#include <vector>

#include "builder/bytes.h"
#include "errors/generic_exception.h"
#include "stream/memory_input.h"
#include "stream/safe_input.h"
#include "zip/central_header.h"
#include "zip/end_header.h"
#include "zip/extra_field.h"
#include "zip/local_header.h"
#include "zip/zip64_end_record.h"
#include "zip/zip_format.h"

namespace builder {

namespace {

// Field positions inside the records (the record classes read them, the builder patches them).
constexpr std::uint32_t END_DIRECTORY_OFFSET_FIELD = 16;
constexpr std::uint32_t CENTRAL_LOCAL_OFFSET_FIELD = 42;
constexpr std::uint32_t CENTRAL_NAME_FIELD = 46;
constexpr std::uint32_t LOCATOR_RECORD_OFFSET_FIELD = 8;
constexpr std::uint32_t ZIP64_END_DIRECTORY_OFFSET_FIELD = 48;
using format::zip::ZIP64_MARK_32;
// Archives are copied this much at a time.
constexpr std::uint32_t COPY_SIZE = 1 << 20;
using format::zip::ZIP64_MARK_16;

// One stored offset of the archive: where its field is, how wide, and what it holds.
struct OffsetField {
    std::uint64_t position;
    std::uint64_t stored;
    std::uint8_t width;  // 4 or 8 bytes
    // A 32-bit field of the classic end record whose value the ZIP64 end record also holds:
    // it takes the ZIP64 mark where the value does not fit.
    bool markable;
};

struct Directory {
    // ZIP64 records or marks that no ZIP64 records resolve: such an archive is appended as it
    // is, and the test pass that runs the stub's engine over the result judges it. Nothing
    // below this field is filled in then.
    bool asIs;
    std::uint64_t endRecord;
    std::uint64_t start;  // where the directory really is
    std::uint64_t storedOffset;
    // Every stored offset: each entry's local header, the directory's in the end records, the
    // ZIP64 end record's in its locator.
    std::vector<OffsetField> fields;
    // The first entry's local header offset as stored and its name, which tell the stub what
    // the offsets count from.
    std::uint64_t firstLocalOffset;
    std::string firstName;
    bool hasEntries;
};

template <typename Record>
void readAt(stream::SeekableInput& input, std::uint64_t position, Record& record) {
    input.seek(position);
    stream::SafeInput safe(input);
    record.read(safe, true);
}

template <typename Record>
bool readsAt(stream::SeekableInput& input, std::uint64_t position, Record& record) {
    try {
        readAt(input, position, record);
        return record.isValid();
    } catch (const Exception&) {
        throw;  // the builder's own failure, a read of the input that failed
    } catch (const generic::exception&) {
        return false;
    }
}

// Where the central header at `position` stores its local header offset: the 32-bit field,
// or the 64-bit value of its ZIP64 field when the 32-bit one holds the mark. Nothing when
// the mark has no ZIP64 value behind it.
std::optional<OffsetField> localOffsetField(const format::zip::CentralHeader& header,
                                            std::uint64_t position) {
    const std::uint32_t offset = header.localHeaderOffset.read();
    if (offset != ZIP64_MARK_32)
        return OffsetField{position + CENTRAL_LOCAL_OFFSET_FIELD, offset, 4, false};
    const std::string& extra = header.extraField.read();
    const std::optional<std::string_view> block =
        format::zip::findExtraBlock(extra, format::zip::EXTRA_ZIP64);
    if (!block) return std::nullopt;
    // The sizes whose fields hold the mark come first.
    const std::size_t at = (header.uncompressedSize.read() == ZIP64_MARK_32 ? 8 : 0) +
                           (header.compressedSize.read() == ZIP64_MARK_32 ? 8 : 0);
    if (block->size() < at + 8) return std::nullopt;
    std::uint64_t value = 0;
    for (int i = 7; i >= 0; --i) value = value << 8 | static_cast<std::uint8_t>((*block)[at + i]);
    const auto inExtra = static_cast<std::uint64_t>(block->data() - extra.data()) + at;
    return OffsetField{position + CENTRAL_NAME_FIELD + header.fileName.read().size() + inExtra,
                       value, 8, false};
}

Directory readDirectory(stream::SeekableInput& input) {
    Directory directory{};
    format::zip::EndHeader end;
    try {
        directory.endRecord = end.findEndRecord(input);
        if (directory.endRecord != format::zip::EndHeader::NOT_FOUND)
            readAt(input, directory.endRecord, end);
    } catch (const Exception&) {
        throw;  // the builder's own failure, a read of the input that failed
    } catch (const generic::exception& error) {
        throw NotZipError("the ZIP end record does not read: " + generic::userText(error));
    }
    if (directory.endRecord == format::zip::EndHeader::NOT_FOUND)
        throw NotZipError("no ZIP end record");
    if (end.diskNumber.read() != 0 || end.centralDirectoryDisk.read() != 0)
        throw FormatError("the archive spans several disks, which the stub cannot read");
    directory.storedOffset = end.centralDirectoryOffset.read();
    std::uint64_t size = end.centralDirectorySize.read();
    std::uint64_t entries = end.totalEntries.read();
    // The directory ends where the record after it begins: the classic end record, or the
    // ZIP64 end record that a locator right before the classic one announces.
    std::uint64_t directoryEnd = directory.endRecord;
    const bool marked = directory.storedOffset == ZIP64_MARK_32 || size == ZIP64_MARK_32 ||
                        entries == ZIP64_MARK_16;
    format::zip::Zip64EndLocator locator;
    const std::uint64_t locatorAt = directory.endRecord - format::zip::Zip64EndLocator::FIXED_SIZE;
    if (directory.endRecord >= format::zip::Zip64EndLocator::FIXED_SIZE &&
        readsAt(input, locatorAt, locator)) {
        // Writers put the ZIP64 end record right before its locator; one with extensible data
        // stands where the locator's offset says, in an archive without a prefix.
        format::zip::Zip64EndRecord record;
        const std::uint64_t stored = locator.endRecordOffset.read();
        std::optional<std::uint64_t> recordAt;
        if (locatorAt >= format::zip::Zip64EndRecord::FIXED_SIZE &&
            readsAt(input, locatorAt - format::zip::Zip64EndRecord::FIXED_SIZE, record))
            recordAt = locatorAt - format::zip::Zip64EndRecord::FIXED_SIZE;
        else if (stored < locatorAt && readsAt(input, stored, record))
            recordAt = stored;
        if (!recordAt) {
            directory.asIs = true;
            return directory;
        }
        if (record.diskNumber.read() != 0 || record.centralDirectoryDisk.read() != 0 ||
            locator.endRecordDisk.read() != 0 || locator.totalDisks.read() > 1)
            throw FormatError("the archive spans several disks, which the stub cannot read");
        size = record.centralDirectorySize.read();
        entries = record.totalEntries.read();
        const std::uint64_t classicOffset = directory.storedOffset;
        directory.storedOffset = record.centralDirectoryOffset.read();
        directoryEnd = *recordAt;
        if (size > directoryEnd || directory.storedOffset > directoryEnd - size)
            throw FormatError("the end record puts the central directory beyond itself");
        const std::uint64_t base = directoryEnd - size - directory.storedOffset;
        if (stored > ~std::uint64_t{0} - base || stored + base != *recordAt)
            throw FormatError("the ZIP64 end record is not where its locator says");
        directory.fields.push_back({locatorAt + LOCATOR_RECORD_OFFSET_FIELD, stored, 8, false});
        directory.fields.push_back(
            {*recordAt + ZIP64_END_DIRECTORY_OFFSET_FIELD, directory.storedOffset, 8, false});
        if (classicOffset != ZIP64_MARK_32)
            directory.fields.push_back({directory.endRecord + END_DIRECTORY_OFFSET_FIELD,
                                        directory.storedOffset, 4, true});
    } else if (marked) {
        directory.asIs = true;
        return directory;
    } else {
        if (directory.storedOffset + size > directory.endRecord)
            throw FormatError("the end record puts the central directory beyond itself");
        directory.fields.push_back(
            {directory.endRecord + END_DIRECTORY_OFFSET_FIELD, directory.storedOffset, 4, false});
    }
    directory.start = directoryEnd - size;

    std::uint64_t at = directory.start;
    format::zip::CentralHeader header;
    for (std::uint64_t i = 0; i < entries; ++i) {
        try {
            readAt(input, at, header);
        } catch (const Exception&) {
            throw;  // the builder's own failure, a read of the input that failed
        } catch (const generic::exception& error) {
            throw FormatError("the central directory does not read: " + generic::userText(error));
        }
        const std::optional<OffsetField> field = localOffsetField(header, at);
        if (!field) {
            directory.asIs = true;
            return directory;
        }
        if (i == 0) {
            directory.hasEntries = true;
            directory.firstLocalOffset = field->stored;
            directory.firstName = header.fileName.read();
        }
        directory.fields.push_back(*field);
        at += header.size();
    }
    return directory;
}

// A field to replace while the archive is copied.
struct Patch {
    std::uint64_t position;
    std::uint64_t value;
    std::uint8_t width;
};

// The bytes of a little-endian field.
std::string fieldBytes(std::uint64_t value, std::uint8_t width) {
    stream::MemoryOutput bytes;
    stream::LittleEndianOutput out(bytes);
    if (width == 8)
        out.write64(static_cast<std::uint32_t>(value), static_cast<std::uint32_t>(value >> 32));
    else
        out.write32(static_cast<std::uint32_t>(value));
    return bytes.bytes();
}

// The value a field takes for `value`: itself where it fits, the mark where the field may
// take it; otherwise the archive cannot be moved there.
std::uint64_t fieldValue(const OffsetField& field, std::uint64_t value) {
    if (field.width == 8 || value < ZIP64_MARK_32) return value;
    if (field.markable) return ZIP64_MARK_32;
    throw FormatError("the archive would end beyond 4 GiB");
}

// Copies all of `input` to the end of `sink`, with the patches (in the order of their
// positions) put in on the way.
void copyPatched(stream::SeekableInput& input, ArchiveSink& sink,
                 const std::vector<Patch>& patches) {
    std::string block(COPY_SIZE, '\0');
    auto next = patches.begin();
    input.seek(0);
    for (std::uint64_t at = 0; at < input.size();) {
        const std::uint32_t got = input.read(&block[0], COPY_SIZE);
        if (got == 0) throw FormatError("the archive ended while it was copied");
        // A field may straddle two blocks: it is put in byte by byte.
        for (auto patch = next; patch != patches.end() && patch->position < at + got; ++patch)
            for (std::uint32_t i = 0; i < patch->width; ++i)
                if (patch->position + i >= at && patch->position + i < at + got)
                    block[patch->position + i - at] = static_cast<char>(patch->value >> (8 * i));
        while (next != patches.end() && next->position + next->width <= at + got) ++next;
        sink.write(block.data(), got);
        at += got;
    }
}

}  // namespace

void copyWithFilePositions(stream::SeekableInput& archive, ArchiveSink& sink) {
    const Directory directory = readDirectory(archive);
    if (directory.asIs) {
        copyPatched(archive, sink, {});
        return;
    }
    // What the stored offsets count from, as a position in `archive`: zero for a plain ZIP,
    // the prefix's length for one whose offsets ignore a prefix.
    const std::uint64_t base = directory.start - directory.storedOffset;
    const std::uint64_t position = sink.tell();
    std::vector<Patch> patches;
    patches.reserve(directory.fields.size());
    for (const OffsetField& field : directory.fields)
        patches.push_back(
            {field.position, fieldValue(field, field.stored + base + position), field.width});
    std::sort(patches.begin(), patches.end(),
              [](const Patch& a, const Patch& b) { return a.position < b.position; });
    copyPatched(archive, sink, patches);
}

bool stubMisreadsFilePositions(stream::SeekableInput& input, std::uint32_t archiveStart) {
    const Directory directory = readDirectory(input);
    if (directory.asIs) return false;
    // The stub takes the directory from the archive's start where it ends there at its end
    // record, and the local headers where the first entry's header, with its name, is there.
    if (archiveStart + directory.storedOffset == directory.start) return true;
    if (!directory.hasEntries) return false;
    format::zip::LocalHeader header;
    return readsAt(input, std::uint64_t{archiveStart} + directory.firstLocalOffset, header) &&
           header.fileName.read() == directory.firstName;
}

bool settleOffsets(ArchiveSink& sink, std::uint32_t archiveStart) {
    SinkInput input(sink);
    // An archive with marks that no ZIP64 records resolve kept its offsets (see
    // copyWithFilePositions).
    const Directory directory = readDirectory(input);
    if (directory.asIs) return false;
    if (!stubMisreadsFilePositions(input, archiveStart)) return true;
    for (const OffsetField& field : directory.fields)
        sink.overwrite(field.position,
                       fieldBytes(fieldValue(field, field.stored - archiveStart), field.width));
    return false;
}

std::string withFilePositions(const std::string& archive, std::uint32_t position) {
    std::string moved;
    StringSink sink(moved, position);
    stream::MemoryInput input(archive);
    copyWithFilePositions(input, sink);
    return moved;
}

bool appendArchive(std::string& file, const std::string& archive) {
    if (file.size() >= ZIP64_MARK_32) throw FormatError("the stub is beyond 4 GiB");
    const auto start = static_cast<std::uint32_t>(file.size());
    StringSink sink(file);
    stream::MemoryInput input(archive);
    copyWithFilePositions(input, sink);
    return settleOffsets(sink, start);
}

}  // namespace builder
