// Listing and extraction of ZIP archives.

#include "readers/zip_reader.h"

#include <algorithm>
#include <memory>
#include <string>

#include "codecs/decoder_buffers.h"
#include "engine/engine.h"
#include "errors/corvalt5_exception.h"
#include "errors/stream_exception.h"
#include "readers/entry_names.h"
#include "readers/zip_entry_fields.h"
#include "readers/zip_extraction_planner.h"
#include "stream/seekable_input.h"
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
using format::zip::ZIP64_MARK_16;
using format::zip::ZIP64_MARK_32;
using zipfields::CentralValues;
using zipfields::centralValues;
using zipfields::endsWithBackslash;
using zipfields::hostOf;
using zipfields::readChecked;
using zipfields::withoutTrailingSlash;

// The identifier of an entry in the notifications: its stored local header offset (for a
// ZIP64 entry that of its ZIP64 field, cut to the notifications' 32 bits).
std::uint32_t itemId(const CentralValues& central) {
    return static_cast<std::uint32_t>(central.values.localHeaderOffset);
}

bool endsWithSlash(const std::string& name) {
    return !name.empty() && name.back() == '/';
}

// The name as its writer meant it, from the central header alone.
std::string decodedName(const format::zip::CentralHeader& header) {
    const std::string noOtherField;
    return entrynames::decodeName({header.fileName.read(), header.flags.read(), hostOf(header),
                                   header.extraField.read(), noOtherField});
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
    testPass_ = pass;
}

std::uint64_t ZipReader::startOffset() const {
    return engine().archiveInfo.read().startOffset.read();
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
            readChecked(input, centralHeader_);
            if (centralHeader_.isValid() && candidate <= directoryEndPosition_ &&
                directoryEndPosition_ - candidate == directory_.size)
                return candidate;
        } catch (const generic::exception&) {
        }
    }
    // A damaged directory is taken where a header reads, and fails its checks there.
    for (const std::uint64_t candidate : {relative, directoryOffset}) {
        try {
            input.seek(candidate);
            readChecked(input, centralHeader_);
            return candidate;
        } catch (const generic::exception&) {
            // Not there: try the next interpretation of the offset.
        }
    }
    return NOT_FOUND;
}

void ZipReader::readDirectoryEnd(stream::SeekableInput& input) {
    input.seek(endRecordPosition_);
    readChecked(input, endRecord_);
    directory_ = ZipDirectory{};
    directory_.entries = endRecord_.totalEntries.read();
    directory_.size = endRecord_.centralDirectorySize.read();
    directory_.offset = endRecord_.centralDirectoryOffset.read();
    directory_.diskNumber = endRecord_.diskNumber.read();
    directoryEndPosition_ = endRecordPosition_;

    // A ZIP64 archive has its locator right before the classic end record. Without one the
    // archive is a classic one, whatever its fields hold.
    if (endRecordPosition_ < format::zip::Zip64EndLocator::FIXED_SIZE) return;
    format::zip::Zip64EndLocator locator;
    try {
        input.seek(endRecordPosition_ - format::zip::Zip64EndLocator::FIXED_SIZE);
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
            directoryEndPosition_ = candidate;
            break;
        }
    }
    if (!found) {
        // A classic record that needs nothing from the ZIP64 one is read as it is.
        const bool marked = endRecord_.totalEntries.read() == ZIP64_MARK_16 ||
                            endRecord_.centralDirectorySize.read() == ZIP64_MARK_32 ||
                            endRecord_.centralDirectoryOffset.read() == ZIP64_MARK_32;
        if (marked) generic::raise<corvalt5::exception::BadFormat>(NO_CENTRAL_DIRECTORY);
        return;
    }
    directory_.zip64 = true;
    directory_.entries = record.totalEntries.read();
    directory_.size = record.centralDirectorySize.read();
    directory_.offset = record.centralDirectoryOffset.read();
    directory_.diskNumber = record.diskNumber.read();
    // One disk is disk 0 of a total of 1; every other combination spans several.
    if (locator.totalDisks.read() > 1 || locator.endRecordDisk.read() != 0 ||
        record.centralDirectoryDisk.read() != 0)
        directory_.diskNumber = std::max<std::uint64_t>(directory_.diskNumber, 1);
}

void ZipReader::scan(stream::SeekableInput& input) {
    engine().archiveInfo.readForChange().reset();

    const std::uint64_t found = endRecord_.findEndRecord(input);
    if (found == NOT_FOUND) generic::raise<corvalt5::exception::BadFormat>(NO_CENTRAL_DIRECTORY);
    endRecordPosition_ = found;
    if (endRecordPosition_ == 0) return;

    readDirectoryEnd(input);

    const std::uint64_t located = locateCentralDirectory(input, directory_.offset);
    if (located == NOT_FOUND) generic::raise<corvalt5::exception::BadFormat>(NO_CENTRAL_DIRECTORY);
    centralDirectoryPosition_ = located;
    input.seek(centralDirectoryPosition_);

    engine().scanStarted.raise();
    for (std::uint64_t index = 0; index < directory_.entries; ++index) {
        if (!engine().scanApproval.raise()) generic::raise<corvalt5::exception::Evacuation>();
        readListedHeader(input, centralHeader_);
        if (!centralHeader_.isValid())
            generic::raise<corvalt5::exception::BadFormat>(BAD_CENTRAL_HEADER);

        const CentralValues central = centralValues(centralHeader_);
        const std::string& name = centralHeader_.fileName.read();
        const std::uint32_t id = itemId(central);
        bool goOn;
        std::string decoded = decodedName(centralHeader_);
        if (endsWithSlash(name) || endsWithBackslash(name, decoded)) {
            engine().currentFolder.readForChange().name.set(withoutTrailingSlash(decoded));
            goOn = engine().folderListed.raise(id);
        } else {
            FileItem& listed = engine().currentFile.readForChange();
            listed.name.set(std::move(decoded));
            listed.uncompressedSize.set(centralHeader_.uncompressedSize.read());
            goOn = engine().fileListed.raise(id);
        }
        if (!goOn) generic::raise<corvalt5::exception::Evacuation>();

        // A 32-bit total, wrapping: the progress notifications count in 32 bits.
        Property<std::uint32_t>& total = engine().archiveInfo.readForChange().totalUncompressed;
        total.set(total.read() + static_cast<std::uint32_t>(central.values.uncompressedSize));
        Property<std::uint64_t>& bytes =
            engine().archiveInfo.readForChange().totalUncompressedBytes;
        bytes.set(bytes.read() + central.values.uncompressedSize);
    }
    engine().scanFinished.raise();

    // The directory ends where the end record that described it begins.
    const std::uint64_t directoryEnd = input.tell();
    if (directory_.zip64) {
        format::zip::Zip64EndRecord record;
        readChecked(input, record);
        if (!record.isValid()) generic::raise<corvalt5::exception::BadFormat>(BAD_DIRECTORY_END);
    } else {
        readChecked(input, endRecord_);
        if (!endRecord_.isValid())
            generic::raise<corvalt5::exception::BadFormat>(BAD_DIRECTORY_END);
    }
    // The entries counted must be the directory's whole size: a count over a directory of
    // size 0 would list entries that extraction then silently skips.
    if (directoryEnd - centralDirectoryPosition_ != directory_.size)
        generic::raise<corvalt5::exception::BadFormat>(BAD_CENTRAL_HEADER);
}

void ZipReader::decodeFile(stream::SeekableInput& input) {
    decodeStream(input);
}

void ZipReader::decodeStream(stream::SeekableInput& input) {
    if (!engine().decodeApproval.raise()) generic::raise<corvalt5::exception::Evacuation>();
    engine().decodeStarted.raise(engine().archiveInfo.read().totalUncompressed.read());
    engine().endPosition.set(input.size());

    readDirectoryEnd(input);
    if (directory_.diskNumber != 0)
        generic::raise<corvalt5::exception::UnsupportedFormat>(MULTI_PART);

    if (directory_.size != 0) {
        ZipExtractionPlanner planner(*this, engine(), directory_, centralDirectoryPosition_,
                                     testPass_, decoderBuffers_);
        planner.run(input);
        engine().currentFile.readForChange().reset();
    }

    engine().decodeEnded.raise();
    engine().decodeFinished.raise();
}

}  // namespace engine5
