// Listing and extraction of ZIP archives.

#include "readers/zip_reader.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <vector>

#include "codecs/decoder_buffers.h"
#include "codecs/method_decoder.h"
#include "codecs/method_table.h"
#include "engine/engine.h"
#include "errors/corvalt5_exception.h"
#include "errors/io_exception.h"
#include "errors/stream_exception.h"
#include "io/file.h"
#include "io/file_time.h"
#include "readers/entry_names.h"
#include "stream/file_output.h"
#include "stream/limited_input.h"
#include "stream/output_filter.h"
#include "stream/read_ahead_input.h"
#include "stream/safe_input.h"
#include "stream/seekable_input.h"
#include "zip/fat_time.h"
#include "zip/zip64_end_record.h"
#include "zip/zip_format.h"

namespace engine5 {

namespace {

const char* const NO_CENTRAL_DIRECTORY = "cannot locate the central directory in zip reader";
const char* const BAD_CENTRAL_HEADER = "invalid central header in zip reader";
const char* const BAD_DIRECTORY_END =
    "invalid signature at the end of the central directory in zip reader";
const char* const MULTI_PART =
    "expansion of segmented multi-part archives not supported by zip reader";
const char* const BAD_DIRECTORY_ENTRY = "invalid central directory entry in zip reader";
const char* const REFUSED_ENTRY = "unsupported compression method in zip reader";
const char* const ENCRYPTED_ENTRY = "encrypted entries not supported by zip reader";
const char* const NO_LOCAL_HEADER = "cannot locate a local header in zip reader";
const char* const BAD_LOCAL_HEADER = "bad local header in zip reader";
const char* const REFUSED_METHOD =
    "zip reader encountered a file with an unsupported compression method";
const char* const CRC_MISMATCH = "CRC mismatch in zip reader; data is invalid";
const char* const OVERLAPPING_ENTRIES = "overlapping entries in zip reader";
const char* const MORE_THAN_DECLARED =
    "decoding produced more data than the entry declares in zip reader";

// Attempts the reader base gets for every output file and folder.
constexpr int OUTPUT_ATTEMPTS = 256;

// Extraction gets the archive unbuffered and reads it forward through one read-ahead buffer:
// the directory, every local header and every entry's data (the decoders' own read-ahead is
// bounded by the entry's compressed size, so it never reads past it). Neighbouring entries
// then cost one system read between them instead of a few each, and no byte is read twice
// but the local headers, once for the overlap check and once for extraction.
constexpr std::uint32_t ARCHIVE_READ_AHEAD = 65536;

using format::zip::FLAG_ENCRYPTED;
using format::zip::ZIP64_MARK_16;
using format::zip::ZIP64_MARK_32;

// The method table's row for the entry's method; a method without a decoder is refused here.
const algorithm::Method& methodOf(const format::zip::LocalHeader& header) {
    const algorithm::Method* method = algorithm::decodableMethod(header.method.read());
    if (method == nullptr) generic::raise<corvalt5::exception::UnsupportedMethod>(REFUSED_METHOD);
    return *method;
}

// Lets through at most the uncompressed size an entry declares. More is damage or a bomb
// (an entry that declares a thousand bytes and inflates to gigabytes): it fails before any
// byte beyond the declared size reaches the file.
class DeclaredSizeOutput final : public stream::OutputFilter {
public:
    DeclaredSizeOutput(stream::Output& inner, std::uint64_t declared)
        : OutputFilter(inner), left_(declared) {}

    void write(const void* buffer, std::uint32_t count) override {
        take(count);
        inner().write(buffer, count);
    }
    void write(std::uint8_t byte) override {
        take(1);
        inner().write(byte);
    }
    void fill(std::uint64_t count, std::uint8_t byte) override {
        take(count);
        inner().fill(count, byte);
    }
    // Through this filter's own writes, so that nothing passes uncounted.
    std::uint64_t copy(stream::Input& input, std::uint64_t count) override {
        return Output::copy(input, count);
    }
    void resize(std::uint64_t newSize) override { Output::resize(newSize); }

private:
    void take(std::uint64_t count) {
        if (count > left_) generic::raise<corvalt5::exception::BadData>(MORE_THAN_DECLARED);
        left_ -= count;
    }

    std::uint64_t left_;
};

// What the directory knows better than a local header whose sizes follow its data. A writer
// that streams may leave the local time empty as well (date 0 is no date at all): the
// directory has the real one.
void takeDirectoryFields(format::zip::LocalHeader& header, const ZipEntry& entry) {
    if (!header.hasDataDescriptor()) return;
    header.crc32.set(entry.crc32);
    if (header.modDate.read() == 0 && header.modTime.read() == 0) {
        header.modDate.set(entry.modDate);
        header.modTime.set(entry.modTime);
    }
}

// The local header's sizes, 64 bits wide: from its ZIP64 field where it marks them as moved
// there, and from the directory where it leaves them to the data descriptor (whose 32- or
// 64-bit copy the reader never needs). A marked size without a readable ZIP64 field is taken
// from the directory too.
struct LocalSizes {
    std::uint64_t compressed;
    // What the decoders that produce a given size are told.
    std::uint64_t uncompressed;
    // What the entry's output may not exceed.
    std::uint64_t declared;
};

LocalSizes localSizes(const format::zip::LocalHeader& header, const ZipEntry& entry) {
    format::zip::Zip64Values values;
    values.compressedSize = header.compressedSize.read();
    values.uncompressedSize = header.uncompressedSize.read();
    format::zip::Zip64Wanted wanted;
    wanted.compressedSize = values.compressedSize == ZIP64_MARK_32;
    wanted.uncompressedSize = values.uncompressedSize == ZIP64_MARK_32;
    if ((wanted.compressedSize || wanted.uncompressedSize) &&
        !format::zip::readZip64(header.extraField.read(), wanted, values)) {
        if (wanted.compressedSize) values.compressedSize = entry.compressedSize;
        if (wanted.uncompressedSize) values.uncompressedSize = entry.uncompressedSize;
    }
    if (header.hasDataDescriptor())
        return {entry.compressedSize, values.uncompressedSize, entry.uncompressedSize};
    return {values.compressedSize, values.uncompressedSize, values.uncompressedSize};
}

// The times to give the entry's file or folder: the exact times of the local extra field,
// else those of the central one, else the UTC time of the MS-DOS fields. Fields that are no
// valid date and time (date 0, month 0, 0xFFFF) give none: such a file keeps the time it was
// created with.
format::zip::ExactTimes entryTimes(const format::zip::LocalHeader& header, const ZipEntry& entry,
                                   const std::vector<CentralExtras>& centralExtras,
                                   DosTimeConversion& last) {
    format::zip::ExactTimes times = format::zip::readExactTimes(header.extraField.read());
    if (times.modification) return times;
    if (entry.centralExtras != ZipEntry::NO_CENTRAL_EXTRAS &&
        centralExtras[entry.centralExtras].times.modification)
        return centralExtras[entry.centralExtras].times;
    const std::uint32_t dosTime =
        std::uint32_t{header.modDate.read()} << 16 | header.modTime.read();
    if (!last.made || last.dosTime != dosTime) {
        last.utc.reset();
        try {
            last.utc = format::zip::FatTime(header.modDate.read(), header.modTime.read()).utcTime();
        } catch (const generic::exception&) {
        }
        last.dosTime = dosTime;
        last.made = true;
    }
    times.modification = last.utc;
    return times;
}

// An exact time of the extra fields that no file can be given (beyond LATEST_FILE_TIME) is
// dropped, as a DOS time that does not convert gives none.
std::optional<std::uint64_t> settable(const std::optional<std::uint64_t>& time) {
    if (time && *time <= io::LATEST_FILE_TIME) return time;
    return std::nullopt;
}

// Sets the times on `entry` (an open file, or a folder by its path). Windows keeps a creation
// time of its own and may refuse to change it (the POSIX stand-in always does): that loses
// nothing the user relies on, so it is let go. A time the system refuses as a value (invalid
// parameter) leaves the entry untimed; every other failure to set one propagates.
void applyTimes(io::File& entry, const format::zip::ExactTimes& times) {
    const std::optional<std::uint64_t> access = settable(times.access);
    const std::optional<std::uint64_t> modification = settable(times.modification);
    try {
        // One call for both: a system call less per file than one for each.
        entry.setAccessAndModificationFileTimes(access ? &*access : nullptr,
                                                modification ? &*modification : nullptr);
    } catch (const io::Exception& failure) {
        if (failure.systemError() != ERROR_INVALID_PARAMETER) throw;
    }
    if (const std::optional<std::uint64_t> creation = settable(times.creation)) {
        try {
            entry.setCreationFileTime(*creation);
        } catch (const io::Exception&) {
        }
    }
}

// The central header's 64-bit values: each field that holds the ZIP64 mark is taken from
// the header's ZIP64 field, if it has a readable one.
struct CentralValues {
    format::zip::Zip64Values values;
};

CentralValues centralValues(const format::zip::CentralHeader& header) {
    CentralValues result{};
    format::zip::Zip64Values& values = result.values;
    values.uncompressedSize = header.uncompressedSize.read();
    values.compressedSize = header.compressedSize.read();
    values.localHeaderOffset = header.localHeaderOffset.read();
    values.diskNumberStart = header.diskNumberStart.read();
    format::zip::Zip64Wanted wanted;
    wanted.uncompressedSize = values.uncompressedSize == ZIP64_MARK_32;
    wanted.compressedSize = values.compressedSize == ZIP64_MARK_32;
    wanted.localHeaderOffset = values.localHeaderOffset == ZIP64_MARK_32;
    wanted.diskNumberStart = values.diskNumberStart == ZIP64_MARK_16;
    format::zip::readZip64(header.extraField.read(), wanted, values);
    return result;
}

// The identifier of an entry in the notifications: its stored local header offset (for a
// ZIP64 entry that of its ZIP64 field, cut to the notifications' 32 bits).
std::uint32_t itemId(const CentralValues& central) {
    return static_cast<std::uint32_t>(central.values.localHeaderOffset);
}

// Version 4.5 means ZIP64 fields, which we read. Writers that stream state it in the central
// header even where only the local header has them (Info-ZIP's zip reading a pipe), so it is
// taken without looking for them. Every version above is a feature we lack.
bool isRefusedEntry(const format::zip::CentralHeader& header) {
    const std::uint8_t version = static_cast<std::uint8_t>(header.versionNeeded.read() & 0xFF);
    return version > format::zip::VERSION_ZIP64 ||
           algorithm::decodableMethod(header.method.read()) == nullptr;
}

// Encryption is told apart from the other refusals so that the user learns why; it is checked
// first, as an encrypted entry often also states a method or version of its cipher's (AES).
bool isEncrypted(const format::zip::CentralHeader& header) {
    return (header.flags.read() & FLAG_ENCRYPTED) != 0;
}

bool endsWithSlash(const std::string& name) {
    return !name.empty() && name.back() == '/';
}

// A folder's name without its last separator: the slash of the stored name, or the backslash
// that some writers (WinZip among them) put in a Unicode Path field's name.
std::string withoutTrailingSlash(const std::string& name) {
    const bool separated = !name.empty() && (name.back() == '/' || name.back() == '\\');
    return separated ? name.substr(0, name.size() - 1) : name;
}

std::uint8_t hostOf(const format::zip::CentralHeader& header) {
    return static_cast<std::uint8_t>(header.versionMadeBy.read() >> 8);
}

// The name as its writer meant it, from the central header alone.
std::string decodedName(const format::zip::CentralHeader& header) {
    const std::string noOtherField;
    return entrynames::decodeName({header.fileName.read(), header.flags.read(), hostOf(header),
                                   header.extraField.read(), noOtherField});
}

// The local header's name decoded; the central header knows the writer's system, and its
// Unicode Path block serves a local header without one.
std::string decodedName(const format::zip::LocalHeader& header, const ZipEntry& entry,
                        const std::vector<CentralExtras>& centralExtras) {
    const std::string noOtherField;
    const std::string& central = entry.centralExtras == ZipEntry::NO_CENTRAL_EXTRAS
                                     ? noOtherField
                                     : centralExtras[entry.centralExtras].unicodePathField;
    return entrynames::decodeName(
        {header.fileName.read(), static_cast<std::uint16_t>(header.flags.read() | entry.nameFlags),
         entry.host, header.extraField.read(), central});
}

// A name that ends with a backslash names a folder as a trailing slash does: writers on
// Windows store such names (Python's zipfile among them). Only the decoded name tells, since in
// a double-byte code page the byte of a backslash may end a character.
bool endsWithBackslash(const std::string& stored, const std::string& decoded) {
    return !stored.empty() && stored.back() == '\\' && !decoded.empty() && decoded.back() == '\\';
}

bool isFolderEntry(const format::zip::LocalHeader& header, const ZipEntry& entry,
                   const std::vector<CentralExtras>& centralExtras) {
    if (header.isDirectory()) return true;
    const std::string& stored = header.fileName.read();
    // Most names end otherwise: they are not decoded here a second time.
    return !stored.empty() && stored.back() == '\\' &&
           endsWithBackslash(stored, decodedName(header, entry, centralExtras));
}

// Reads a record at the input's position so that running out of data fails the read.
template <typename Record>
void readChecked(stream::SeekableInput& input, Record& record) {
    stream::SafeInput safe(input);
    record.read(safe, true);
}

// Reads the next central header of the listing. A directory that ends before its end record's
// count is used up is a damaged directory, whatever the stream underneath says.
void readListedHeader(stream::SeekableInput& input, format::zip::CentralHeader& header) {
    try {
        readChecked(input, header);
    } catch (const stream::Exception&) {
        generic::raise<corvalt5::exception::BadFormat>(BAD_CENTRAL_HEADER);
    }
}

}  // namespace

ZipReader::ZipReader(std::uint64_t startOffset, Engine& engine)
    : FormatReader(startOffset, engine) {}

ZipReader::~ZipReader() = default;

void ZipReader::setTestPass(ZipTestPass* pass) {
    testPass = pass;
}

std::uint64_t ZipReader::startOffset() const {
    return engine.archiveInfo.read().startOffset.read();
}

std::uint64_t ZipReader::headerPosition(const ZipEntry& entry) const {
    if (entry.localHeaderOffset > ~std::uint64_t{0} - offsetBase) return NOT_FOUND;
    return offsetBase + entry.localHeaderOffset;
}

std::uint64_t ZipReader::locateCentralDirectory(stream::SeekableInput& input,
                                                std::uint64_t directoryOffset) {
    const std::uint64_t relative = startOffset() + directoryOffset;
    // A file position taken from the archive's start lands inside a directory larger than
    // the stub, where a byte 'P' or another entry's header may stand: the reading whose
    // directory ends where its end record begins is the one meant.
    for (const std::uint64_t candidate : {relative, directoryOffset}) {
        try {
            input.seek(candidate);
            readChecked(input, centralHeader);
            if (centralHeader.isValid() && candidate <= directoryEndPosition &&
                directoryEndPosition - candidate == directory.size)
                return candidate;
        } catch (const generic::exception&) {
        }
    }
    // A damaged directory is taken where a header reads, and fails its checks there.
    for (const std::uint64_t candidate : {relative, directoryOffset}) {
        try {
            input.seek(candidate);
            readChecked(input, centralHeader);
            return candidate;
        } catch (const generic::exception&) {
            // Not there: try the next interpretation of the offset.
        }
    }
    return NOT_FOUND;
}

void ZipReader::readDirectoryEnd(stream::SeekableInput& input) {
    input.seek(endRecordPosition);
    readChecked(input, endRecord);
    directory = ZipDirectory{};
    directory.entries = endRecord.totalEntries.read();
    directory.size = endRecord.centralDirectorySize.read();
    directory.offset = endRecord.centralDirectoryOffset.read();
    directory.diskNumber = endRecord.diskNumber.read();
    directoryEndPosition = endRecordPosition;

    // A ZIP64 archive has its locator right before the classic end record. Without one the
    // archive is a classic one, whatever its fields hold.
    if (endRecordPosition < format::zip::Zip64EndLocator::FIXED_SIZE) return;
    format::zip::Zip64EndLocator locator;
    try {
        input.seek(endRecordPosition - format::zip::Zip64EndLocator::FIXED_SIZE);
        readChecked(input, locator);
    } catch (const generic::exception&) {
        return;
    }
    if (!locator.isValid()) return;

    // Its offset counts as the other offsets do: from the archive's start, else from the
    // file's.
    format::zip::Zip64EndRecord record;
    const std::uint64_t stored = locator.endRecordOffset.read();
    bool found = false;
    for (const std::uint64_t candidate : {startOffset() + stored, stored}) {
        try {
            input.seek(candidate);
            readChecked(input, record);
            found = record.isValid();
        } catch (const generic::exception&) {
        }
        if (found) {
            directoryEndPosition = candidate;
            break;
        }
    }
    if (!found) {
        // A classic record that needs nothing from the ZIP64 one is read as it is.
        const bool marked = endRecord.totalEntries.read() == ZIP64_MARK_16 ||
                            endRecord.centralDirectorySize.read() == ZIP64_MARK_32 ||
                            endRecord.centralDirectoryOffset.read() == ZIP64_MARK_32;
        if (marked) generic::raise<corvalt5::exception::BadFormat>(NO_CENTRAL_DIRECTORY);
        return;
    }
    directory.zip64 = true;
    directory.entries = record.totalEntries.read();
    directory.size = record.centralDirectorySize.read();
    directory.offset = record.centralDirectoryOffset.read();
    directory.diskNumber = record.diskNumber.read();
    // One disk is disk 0 of a total of 1; every other combination spans several.
    if (locator.totalDisks.read() > 1 || locator.endRecordDisk.read() != 0 ||
        record.centralDirectoryDisk.read() != 0)
        directory.diskNumber = std::max<std::uint64_t>(directory.diskNumber, 1);
}

void ZipReader::scan(stream::SeekableInput& input) {
    engine.archiveInfo.readForChange().reset();

    const std::uint64_t found = endRecord.findEndRecord(input);
    if (found == NOT_FOUND) generic::raise<corvalt5::exception::BadFormat>(NO_CENTRAL_DIRECTORY);
    endRecordPosition = found;
    if (endRecordPosition == 0) return;

    readDirectoryEnd(input);

    const std::uint64_t located = locateCentralDirectory(input, directory.offset);
    if (located == NOT_FOUND) generic::raise<corvalt5::exception::BadFormat>(NO_CENTRAL_DIRECTORY);
    centralDirectoryPosition = located;
    input.seek(centralDirectoryPosition);

    engine.scanStarted.raise();
    for (std::uint64_t index = 0; index < directory.entries; ++index) {
        if (!engine.scanApproval.raise()) generic::raise<corvalt5::exception::Evacuation>();
        readListedHeader(input, centralHeader);
        if (!centralHeader.isValid())
            generic::raise<corvalt5::exception::BadFormat>(BAD_CENTRAL_HEADER);

        const CentralValues central = centralValues(centralHeader);
        const std::string& name = centralHeader.fileName.read();
        const std::uint32_t id = itemId(central);
        bool goOn;
        std::string decoded = decodedName(centralHeader);
        if (endsWithSlash(name) || endsWithBackslash(name, decoded)) {
            engine.currentFolder.readForChange().name.set(withoutTrailingSlash(decoded));
            goOn = engine.folderListed.raise(id);
        } else {
            FileItem& listed = engine.currentFile.readForChange();
            listed.name.set(std::move(decoded));
            listed.uncompressedSize.set(centralHeader.uncompressedSize.read());
            goOn = engine.fileListed.raise(id);
        }
        if (!goOn) generic::raise<corvalt5::exception::Evacuation>();

        // A 32-bit total, wrapping: the progress notifications count in 32 bits.
        Property<std::uint32_t>& total = engine.archiveInfo.readForChange().totalUncompressed;
        total.set(total.read() + static_cast<std::uint32_t>(central.values.uncompressedSize));
        Property<std::uint64_t>& bytes = engine.archiveInfo.readForChange().totalUncompressedBytes;
        bytes.set(bytes.read() + central.values.uncompressedSize);
    }
    engine.scanFinished.raise();

    // The directory ends where the end record that described it begins.
    const std::uint64_t directoryEnd = input.tell();
    if (directory.zip64) {
        format::zip::Zip64EndRecord record;
        readChecked(input, record);
        if (!record.isValid()) generic::raise<corvalt5::exception::BadFormat>(BAD_DIRECTORY_END);
    } else {
        readChecked(input, endRecord);
        if (!endRecord.isValid()) generic::raise<corvalt5::exception::BadFormat>(BAD_DIRECTORY_END);
    }
    // The entries counted must be the directory's whole size: a count over a directory of
    // size 0 would list entries that extraction then silently skips.
    if (directoryEnd - centralDirectoryPosition != directory.size)
        generic::raise<corvalt5::exception::BadFormat>(BAD_CENTRAL_HEADER);
}

void ZipReader::decodeFile(stream::SeekableInput& input) {
    decodeStream(input);
}

void ZipReader::decodeStream(stream::SeekableInput& input) {
    if (!engine.decodeApproval.raise()) generic::raise<corvalt5::exception::Evacuation>();
    engine.decodeStarted.raise(engine.archiveInfo.read().totalUncompressed.read());
    engine.endPosition.set(input.size());

    readDirectoryEnd(input);
    if (directory.diskNumber != 0)
        generic::raise<corvalt5::exception::UnsupportedFormat>(MULTI_PART);

    if (directory.size != 0) {
        input.seek(centralDirectoryPosition);
        readChecked(input, centralHeader);
        if (!centralHeader.isValid())
            generic::raise<corvalt5::exception::BadFormat>(BAD_DIRECTORY_ENTRY);
        input.seek(centralDirectoryPosition);
        extractEntries(input);
        engine.currentFile.readForChange().reset();
    }

    engine.decodeEnded.raise();
    engine.decodeFinished.raise();
}

void ZipReader::extractEntries(stream::SeekableInput& unbuffered) {
    bytesDone = 0;
    folderTimes.clear();
    if (!decoderBuffers) decoderBuffers = std::make_unique<algorithm::DecoderBuffers>();
    stream::ReadAheadInput input(unbuffered, ARCHIVE_READ_AHEAD);

    // Every entry is checked before the first byte is written: one refused entry refuses the
    // whole archive.
    std::vector<ZipEntry> entries;
    // The first entry's name, which chooses the offset base.
    std::string firstName;
    // Kept in a test pass only, to name an entry that fails.
    std::vector<std::string> names;
    centralExtras.clear();
    // A count is only a claim: no more entries than the directory's bytes can hold are
    // reserved for.
    entries.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(
        directory.entries, directory.size / format::zip::CentralHeader::FIXED_SIZE)));
    for (std::uint64_t index = 0; index < directory.entries; ++index) {
        if (testPass) testPass->entryName.clear();
        readChecked(input, centralHeader);
        if (!centralHeader.isValid())
            generic::raise<corvalt5::exception::BadFormat>(BAD_DIRECTORY_ENTRY);
        if (testPass) testPass->entryName = centralHeader.fileName.read();
        const CentralValues central = centralValues(centralHeader);
        if (isEncrypted(centralHeader))
            generic::raise<corvalt5::exception::UnsupportedMethod>(ENCRYPTED_ENTRY);
        if (isRefusedEntry(centralHeader))
            generic::raise<corvalt5::exception::UnsupportedMethod>(REFUSED_ENTRY);
        ZipEntry entry;
        entry.localHeaderOffset = central.values.localHeaderOffset;
        entry.compressedSize = central.values.compressedSize;
        entry.crc32 = centralHeader.crc32.read();
        entry.uncompressedSize = central.values.uncompressedSize;
        entry.modDate = centralHeader.modDate.read();
        entry.modTime = centralHeader.modTime.read();
        entry.host = hostOf(centralHeader);
        entry.nameFlags =
            static_cast<std::uint16_t>(centralHeader.flags.read() & format::zip::FLAG_UTF8);
        const std::string& extraField = centralHeader.extraField.read();
        CentralExtras extras{format::zip::readExactTimes(extraField), std::string()};
        if (format::zip::findExtraBlock(extraField, format::zip::EXTRA_UNICODE_PATH))
            extras.unicodePathField = extraField;
        if (extras.times.modification || extras.times.access || extras.times.creation ||
            !extras.unicodePathField.empty()) {
            entry.centralExtras = static_cast<std::uint32_t>(centralExtras.size());
            centralExtras.push_back(std::move(extras));
        }
        if (testPass) names.push_back(centralHeader.fileName.read());
        if (entries.empty()) firstName = centralHeader.fileName.read();
        entries.push_back(entry);
    }
    if (!entries.empty()) chooseOffsetBase(input, entries.front(), firstName);
    refuseOverlappingEntries(input, entries);

    topLevelNames.clear();
    knownFolders.clear();
    destinationMadeAbsolute.clear();
    for (std::size_t index = 0; index < entries.size(); ++index) {
        const ZipEntry& entry = entries[index];
        if (testPass) testPass->entryName = names[index];
        format::zip::LocalHeader header;
        locateLocalHeader(input, entry, header);
        if (!header.isValid()) generic::raise<corvalt5::exception::BadFormat>(BAD_LOCAL_HEADER);
        takeDirectoryFields(header, entry);
        if (isFolderEntry(header, entry, centralExtras)) {
            extractFolderEntry(header, entry);
        } else {
            extractFileEntry(input, entry, header);
        }
        if (testPass) ++testPass->entriesPassed;
    }
    if (testPass) testPass->entryName.clear();
    setFolderTimes();
}

void ZipReader::setFolderTimes() {
    for (const auto& [path, times] : folderTimes) {
        io::File folder(path);
        // The files are out and complete; a folder that keeps the time of its making is no
        // reason to fail the extraction now.
        try {
            applyTimes(folder, times);
        } catch (const io::Exception&) {
        }
    }
    folderTimes.clear();
}

void ZipReader::chooseOffsetBase(stream::SeekableInput& input, const ZipEntry& first,
                                 const std::string& firstName) {
    const std::uint64_t base = startOffset();
    // Without a first header at either reading, the directory's own reading is the evidence.
    offsetBase =
        base != 0 && centralDirectoryPosition - directory.offset == base ? base : std::uint64_t{0};
    if (base == 0) return;
    format::zip::LocalHeader header;
    for (const std::uint64_t candidate : {base, std::uint64_t{0}}) {
        if (first.localHeaderOffset > ~std::uint64_t{0} - candidate) continue;
        if (readLocalHeaderAt(input, candidate + first.localHeaderOffset, header) &&
            header.isValid() && header.fileName.read() == firstName) {
            offsetBase = candidate;
            return;
        }
    }
}

void ZipReader::refuseOverlappingEntries(stream::SeekableInput& input,
                                         const std::vector<ZipEntry>& entries) {
    // The span of every entry found (local header and data), sorted and compared with its
    // neighbour once all are known. Refusing as soon as the spans found hold more bytes of
    // the file than it has (then two of them must share bytes) bounds the reading: the
    // headers read before lie in disjoint parts of the file but for the last one.
    std::vector<std::pair<std::uint64_t, std::uint64_t>> spans;
    spans.reserve(entries.size());
    const std::uint64_t fileSize = input.size();
    std::uint64_t bytesClaimed = 0;
    // No read is spent where a header's fixed part cannot fit before the file's end.
    const auto fits = [fileSize](std::uint64_t position) {
        return fileSize >= format::zip::LocalHeader::FIXED_SIZE &&
               position <= fileSize - format::zip::LocalHeader::FIXED_SIZE;
    };
    format::zip::LocalHeader header;
    // An entry whose local header is missing fails in its turn, as it always did: the
    // entries before it are still extracted.
    for (const ZipEntry& entry : entries) {
        const std::uint64_t start = headerPosition(entry);
        if (!fits(start) || !readLocalHeaderAt(input, start, header)) continue;
        const std::uint64_t dataStart = input.tell();
        const std::uint64_t compressed = localSizes(header, entry).compressed;
        // An end beyond 2^64 is beyond every file: it overlaps whatever follows.
        const std::uint64_t end =
            compressed > ~std::uint64_t{0} - dataStart ? ~std::uint64_t{0} : dataStart + compressed;
        spans.emplace_back(start, end);
        // What lies beyond the file's end is no bytes of it: an entry that claims more data
        // than there is fails in its turn, it overlaps nothing by that alone.
        bytesClaimed += std::min(end, fileSize) - std::min(start, fileSize);
        if (bytesClaimed > fileSize)
            generic::raise<corvalt5::exception::BadFormat>(OVERLAPPING_ENTRIES);
    }
    std::sort(spans.begin(), spans.end());
    for (std::size_t i = 1; i < spans.size(); ++i)
        if (spans[i].first < spans[i - 1].second)
            generic::raise<corvalt5::exception::BadFormat>(OVERLAPPING_ENTRIES);
}

bool ZipReader::readLocalHeaderAt(stream::SeekableInput& input, std::uint64_t position,
                                  format::zip::LocalHeader& header) {
    try {
        input.seek(position);
        // The data follows the header: that is where the decoder starts reading.
        readChecked(input, header);
        return true;
    } catch (const generic::exception&) {
        return false;
    }
}

void ZipReader::locateLocalHeader(stream::SeekableInput& input, const ZipEntry& entry,
                                  format::zip::LocalHeader& header) {
    const std::uint64_t position = headerPosition(entry);
    if (position == NOT_FOUND || !readLocalHeaderAt(input, position, header))
        generic::raise<corvalt5::exception::BadFormat>(NO_LOCAL_HEADER);
}

void ZipReader::reportProgress() {
    if (!engine.progress.raise(static_cast<std::uint32_t>(bytesDone)))
        generic::raise<corvalt5::exception::Evacuation>();
}

void ZipReader::extractFolderEntry(const format::zip::LocalHeader& header, const ZipEntry& entry) {
    if (testPass) return;
    // A folder writes no data and so reports no progress of its own; without this report an
    // archive made mostly of folders would give the shell no moment to hear a stop request.
    reportProgress();
    const std::string name = withoutTrailingSlash(decodedName(header, entry, centralExtras));
    // "./", as some writers list the archive's root, is the destination: nothing to make.
    if (namesTheDestination(name)) return;
    std::string path = mapOutputPath(name);
    createOutputFolder(path, OUTPUT_ATTEMPTS);
    folderTimes.emplace_back(path, entryTimes(header, entry, centralExtras, lastDosTime));
}

void ZipReader::extractFileEntry(stream::SeekableInput& input, const ZipEntry& entry,
                                 format::zip::LocalHeader& header) {
    if (testPass) {
        decodeAndCheck(input, testPass->output, header, entry);
        return;
    }
    const LocalSizes sizes = localSizes(header, entry);
    const std::string outputPath = mapOutputPath(decodedName(header, entry, centralExtras));
    {
        // The item record counts in 32 bits.
        FileItem& file = engine.currentFile.readForChange();
        file.compressedSize.set(static_cast<std::uint32_t>(sizes.compressed));
        file.uncompressedSize.set(static_cast<std::uint32_t>(sizes.uncompressed));
        file.name.set(outputPath);
    }

    if (!engine.itemApproval.raise(static_cast<std::uint32_t>(entry.localHeaderOffset))) {
        bytesDone += sizes.uncompressed;
        reportProgress();
        return;
    }

    // A handler of itemApproval may have redirected the file.
    std::string path = engine.currentFile.read().name.read();
    stream::FileOutput output;
    createOutputFile(output, path, OUTPUT_ATTEMPTS);
    decodeEntryData(input, output, header, entry);
    engine.itemFinished.raise();
    engine.currentFile.readForChange().reset();
}

void ZipReader::removePartialOutput(stream::FileOutput& output) {
    // The failure that brought us here is the one to report; a second one while cleaning up
    // would only hide it.
    try {
        output.close();
    } catch (const generic::exception&) {
    }
    if (!engine.partialOutputRemoval.raise()) return;
    try {
        output.file().unlink();
    } catch (const generic::exception&) {
    }
}

void ZipReader::decodeEntryData(stream::SeekableInput& input, stream::FileOutput& output,
                                const format::zip::LocalHeader& header, const ZipEntry& entry) {
    try {
        decodeAndCheck(input, output, header, entry);
    } catch (...) {
        removePartialOutput(output);
        throw;
    }

    // The times are set through the open handle: the file is not shared while it is open. A
    // time that does not convert says nothing about the data, so extraction goes on.
    applyTimes(output.file(), entryTimes(header, entry, centralExtras, lastDosTime));
    output.close();
}

void ZipReader::decodeAndCheck(stream::SeekableInput& input, stream::Output& output,
                               const format::zip::LocalHeader& header, const ZipEntry& entry) {
    const LocalSizes sizes = localSizes(header, entry);
    const algorithm::Method& method = methodOf(header);
    // Every decoder borrows the extraction's buffers; stored and Deflate entries their
    // decompressors as well.
    std::unique_ptr<algorithm::MethodDecoder> decoder =
        method.createDecoder(engine, method.number, header.flags.read(), *decoderBuffers);
    decoder->progressPosition.set(bytesDone);
    // Where the method itself stops: one bounded by its input decodes the compressed size,
    // the others make the uncompressed size (Deflate ends at its last block). Whatever the
    // method, its input is cut at the compressed size and its output at the declared size.
    if (method.boundedByInput) {
        decoder->inputSize.set(sizes.compressed);
    } else {
        decoder->outputSize.set(sizes.uncompressed);
    }
    // No decoder reads past the entry's compressed data, nor writes past its size.
    stream::LimitedInput entryData(input, sizes.compressed);
    DeclaredSizeOutput bounded(output, sizes.declared);
    decoder->process(entryData, bounded);
    bytesDone = decoder->progressPosition.read();
    if (decoder->crc.read() != header.crc32.read())
        generic::raise<corvalt5::exception::BadData>(CRC_MISMATCH);
}

}  // namespace engine5
