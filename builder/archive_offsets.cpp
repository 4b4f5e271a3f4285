// See archive_offsets.h. The records are read with the system's own record classes, so the
// builder finds the end record exactly where the stub will.
#include "builder/archive_offsets.h"

#include <algorithm>
#include <vector>

#include "builder/bytes.h"
#include "builder/zip_extras.h"
#include "errors/generic_exception.h"
#include "stream/memory_input.h"
#include "stream/safe_input.h"
#include "zip/central_header.h"
#include "zip/end_header.h"
#include "zip/local_header.h"
#include "zip/zip64_end_record.h"
#include "zip/zip_format.h"

namespace builder {

namespace {

// Field positions inside the records (the record classes read them, the builder patches them).
constexpr std::uint32_t END_DIRECTORY_OFFSET_FIELD = 16;
constexpr std::uint32_t CENTRAL_LOCAL_OFFSET_FIELD = 42;
using zipextras::ZIP64_MARK;
// Archives are copied this much at a time.
constexpr std::uint32_t COPY_SIZE = 1 << 20;
using format::zip::ZIP64_MARK_16;

struct Directory {
    // A ZIP64 archive: its offsets stay as they are (see appendArchive), and nothing below
    // this field is filled in.
    bool zip64;
    std::uint64_t endRecord;
    std::uint64_t start;  // where the directory really is
    std::uint32_t storedOffset;
    std::vector<std::uint64_t> headers;  // positions of the central headers
    std::vector<std::uint32_t> localOffsets;
};

template <typename Record>
void readAt(stream::SeekableInput& input, std::uint64_t position, Record& record) {
    input.seek(position);
    stream::SafeInput safe(input);
    record.read(safe, true);
}

Directory readDirectory(stream::SeekableInput& input) {
    Directory directory{};
    format::zip::EndHeader end;
    try {
        directory.endRecord = end.findEndRecord(input);
        if (directory.endRecord != format::zip::EndHeader::NOT_FOUND)
            readAt(input, directory.endRecord, end);
    } catch (const generic::exception& error) {
        throw NotZipError("the ZIP end record does not read: " + generic::userText(error));
    }
    if (directory.endRecord == format::zip::EndHeader::NOT_FOUND)
        throw NotZipError("no ZIP end record");
    if (end.diskNumber.read() != 0 || end.centralDirectoryDisk.read() != 0)
        throw FormatError("the archive spans several disks, which the stub cannot read");
    directory.storedOffset = end.centralDirectoryOffset.read();
    const std::uint32_t size = end.centralDirectorySize.read();
    // The stub reads a ZIP64 archive's records as the classic ones; the test pass that runs
    // its engine over the result judges them.
    format::zip::Zip64EndLocator locator;
    if (directory.endRecord >= format::zip::Zip64EndLocator::FIXED_SIZE) {
        try {
            readAt(input, directory.endRecord - format::zip::Zip64EndLocator::FIXED_SIZE, locator);
        } catch (const generic::exception&) {
        }
    }
    directory.zip64 =
        (directory.endRecord >= format::zip::Zip64EndLocator::FIXED_SIZE && locator.isValid()) ||
        directory.storedOffset == ZIP64_MARK || size == ZIP64_MARK ||
        end.totalEntries.read() == ZIP64_MARK_16;
    if (directory.zip64) return directory;
    if (std::uint64_t{directory.storedOffset} + size > directory.endRecord)
        throw FormatError("the end record puts the central directory beyond itself");
    directory.start = directory.endRecord - size;

    std::uint64_t at = directory.start;
    format::zip::CentralHeader header;
    for (std::uint32_t i = 0; i < end.totalEntries.read(); ++i) {
        try {
            readAt(input, at, header);
        } catch (const generic::exception& error) {
            throw FormatError("the central directory does not read: " + generic::userText(error));
        }
        if (header.localHeaderOffset.read() == ZIP64_MARK) {
            directory.zip64 = true;
            return directory;
        }
        directory.headers.push_back(at);
        directory.localOffsets.push_back(header.localHeaderOffset.read());
        at += header.size();
    }
    return directory;
}

// A 32-bit field to replace while the archive is copied.
struct Patch {
    std::uint64_t position;
    std::uint32_t value;
};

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
            for (std::uint32_t i = 0; i < 4; ++i)
                if (patch->position + i >= at && patch->position + i < at + got)
                    block[patch->position + i - at] = static_cast<char>(patch->value >> (8 * i));
        while (next != patches.end() && next->position + 4 <= at + got) ++next;
        sink.write(block.data(), got);
        at += got;
    }
}

}  // namespace

void copyWithFilePositions(stream::SeekableInput& archive, ArchiveSink& sink) {
    const Directory directory = readDirectory(archive);
    if (directory.zip64) {
        copyPatched(archive, sink, {});
        return;
    }
    // What the stored offsets count from, as a position in `archive`: zero for a plain ZIP,
    // the prefix's length for one whose offsets ignore a prefix.
    const std::uint64_t base = directory.start - directory.storedOffset;
    const std::uint64_t position = sink.tell();
    auto moved = [&](std::uint32_t stored) {
        const std::uint64_t value = std::uint64_t{stored} + base + position;
        if (value >= ZIP64_MARK) throw FormatError("the archive would end beyond 4 GiB");
        return static_cast<std::uint32_t>(value);
    };
    std::vector<Patch> patches;
    patches.reserve(directory.headers.size() + 1);
    for (size_t i = 0; i < directory.headers.size(); ++i)
        patches.push_back(
            {directory.headers[i] + CENTRAL_LOCAL_OFFSET_FIELD, moved(directory.localOffsets[i])});
    patches.push_back(
        {directory.endRecord + END_DIRECTORY_OFFSET_FIELD, moved(directory.storedOffset)});
    std::sort(patches.begin(), patches.end(),
              [](const Patch& a, const Patch& b) { return a.position < b.position; });
    copyPatched(archive, sink, patches);
}

bool stubMisreadsFilePositions(stream::SeekableInput& input, std::uint32_t archiveStart) {
    const Directory directory = readDirectory(input);
    auto holds = [&](auto record, std::uint64_t position) {
        try {
            readAt(input, position, record);
            return true;
        } catch (const generic::exception&) {
            return false;
        }
    };
    if (holds(format::zip::CentralHeader(), std::uint64_t{archiveStart} + directory.storedOffset))
        return true;
    for (std::uint32_t stored : directory.localOffsets)
        if (holds(format::zip::LocalHeader(), std::uint64_t{archiveStart} + stored)) return true;
    return false;
}

bool settleOffsets(ArchiveSink& sink, std::uint32_t archiveStart) {
    SinkInput input(sink);
    // A ZIP64 archive keeps its offsets (see copyWithFilePositions).
    if (readDirectory(input).zip64) return false;
    if (!stubMisreadsFilePositions(input, archiveStart)) return true;
    const Directory directory = readDirectory(input);
    auto field = [&](std::uint32_t filePosition) {
        std::string bytes;
        appendU32(bytes, filePosition - archiveStart);
        return bytes;
    };
    for (size_t i = 0; i < directory.headers.size(); ++i)
        sink.overwrite(directory.headers[i] + CENTRAL_LOCAL_OFFSET_FIELD,
                       field(directory.localOffsets[i]));
    sink.overwrite(directory.endRecord + END_DIRECTORY_OFFSET_FIELD, field(directory.storedOffset));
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
    if (file.size() >= ZIP64_MARK) throw FormatError("the stub is beyond 4 GiB");
    const auto start = static_cast<std::uint32_t>(file.size());
    StringSink sink(file);
    stream::MemoryInput input(archive);
    copyWithFilePositions(input, sink);
    return settleOffsets(sink, start);
}

}  // namespace builder
