// Listing and extraction of ZIP archives.

#include "readers/zip_reader.h"

#include <memory>
#include <vector>

#include "codecs/method_decoder.h"
#include "engine/engine.h"
#include "errors/corvalt5_exception.h"
#include "stream/buffered_seekable_input.h"
#include "stream/file_output.h"
#include "stream/safe_input.h"
#include "stream/seekable_input.h"
#include "zip/fat_time.h"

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
const char* const NO_LOCAL_HEADER = "cannot locate a local header in zip reader";
const char* const BAD_LOCAL_HEADER = "bad local header in zip reader";
const char* const REFUSED_METHOD =
    "zip reader encountered a file with an unsupported compression method";
const char* const CRC_MISMATCH = "CRC mismatch in zip reader; data is invalid";

// Attempts the reader base gets for every output file and folder.
constexpr int OUTPUT_ATTEMPTS = 256;
// The highest "version needed to extract" we handle: 2.0, times ten as the field holds it.
constexpr std::uint16_t HIGHEST_VERSION_NEEDED = 20;

// Extraction gets the archive unbuffered (the decoders buffer their own input); the records
// are read through buffers of their own so that their many small reads do not each become a
// system call. Neither changes what is read: both buffers are sought before use.
constexpr std::uint32_t DIRECTORY_BUFFER = 65536;
// A local header with a name of usual length fits; a longer one is refilled as needed.
constexpr std::uint32_t LOCAL_HEADER_BUFFER = 1024;

constexpr std::uint16_t FLAG_ENCRYPTED = 0x0001;
constexpr std::uint16_t FLAG_LARGE_WINDOW = 0x0002;
constexpr std::uint16_t FLAG_LITERAL_TREE = 0x0004;

enum Method : std::uint8_t {
    STORED = 0,
    SHRUNK = 1,
    REDUCED_1 = 2,
    REDUCED_4 = 5,
    IMPLODED = 6,
    DEFLATED = 8,
};

bool hasDecoder(std::uint8_t method) {
    return method <= IMPLODED || method == DEFLATED;
}

// The one table from a method to its decoder; a method without a decoder is refused here.
std::unique_ptr<algorithm::MethodDecoder> createDecoder(Engine& engine,
                                                        const format::zip::LocalHeader& header) {
    const std::uint8_t method = header.method.read();
    const std::uint16_t flags = header.flags.read();
    if (method == STORED) return std::make_unique<algorithm::StoredDecoder>(engine);
    if (method == SHRUNK) return std::make_unique<algorithm::ShrinkDecoder>(engine);
    if (method >= REDUCED_1 && method <= REDUCED_4)
        return std::make_unique<algorithm::ReduceDecoder>(engine, method - 1);
    if (method == IMPLODED)
        return std::make_unique<algorithm::ImplodeDecoder>(
            engine, (flags & FLAG_LITERAL_TREE) != 0, (flags & FLAG_LARGE_WINDOW) != 0);
    if (method == DEFLATED) return std::make_unique<algorithm::DeflateDecoder>(engine);
    throw corvalt5::exception::UnsupportedMethod(REFUSED_METHOD);
}

// Stored and Shrink data end where their compressed size says; the others end at their
// uncompressed size (Deflate at its last block).
bool isBoundedByInput(std::uint8_t method) { return method == STORED || method == SHRUNK; }

bool isRefusedEntry(const format::zip::CentralHeader& header) {
    const std::uint8_t version = static_cast<std::uint8_t>(header.versionNeeded.read() & 0xFF);
    return version > HIGHEST_VERSION_NEEDED || !hasDecoder(header.method.read()) ||
           (header.flags.read() & FLAG_ENCRYPTED) != 0;
}

bool endsWithSlash(const std::string& name) { return !name.empty() && name.back() == '/'; }

// Reads a record at the input's position so that running out of data fails the read.
template <typename Record>
void readChecked(stream::SeekableInput& input, Record& record) {
    stream::SafeInput safe(input);
    record.read(safe, true);
}

}  // namespace

ZipReader::ZipReader(std::uint32_t startOffset, Engine& engine)
    : FormatReader(startOffset, engine) {}

ZipReader::~ZipReader() = default;

std::uint32_t ZipReader::startOffset() const {
    return engine.archiveInfo.read().startOffset.read();
}

std::uint64_t ZipReader::locateCentralDirectory(stream::SeekableInput& input,
                                                std::uint32_t directoryOffset) {
    // The 32-bit sum: an archive within a 4 GiB file never needs more.
    const std::uint32_t relative = startOffset() + directoryOffset;
    for (const std::uint32_t candidate : {relative, directoryOffset}) {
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

void ZipReader::scan(stream::SeekableInput& input) {
    engine.archiveInfo.readForChange().reset();

    const std::uint64_t found = endRecord.findEndRecord(input);
    if (found == NOT_FOUND) throw corvalt5::exception::BadFormat(NO_CENTRAL_DIRECTORY);
    endRecordPosition = static_cast<std::uint32_t>(found);
    if (endRecordPosition == 0) return;

    input.seek(endRecordPosition);
    readChecked(input, endRecord);

    const std::uint64_t directory =
        locateCentralDirectory(input, endRecord.centralDirectoryOffset.read());
    if (directory == NOT_FOUND) throw corvalt5::exception::BadFormat(NO_CENTRAL_DIRECTORY);
    centralDirectoryPosition = directory;
    input.seek(centralDirectoryPosition);

    engine.scanStarted.raise();
    const std::uint16_t entries = endRecord.totalEntries.read();
    for (std::uint16_t index = 0; index < entries; ++index) {
        if (!engine.scanApproval.raise()) throw corvalt5::exception::Evacuation();
        readChecked(input, centralHeader);
        if (!centralHeader.isValid()) throw corvalt5::exception::BadFormat(BAD_CENTRAL_HEADER);

        const std::string& name = centralHeader.fileName.read();
        const std::uint32_t id = centralHeader.localHeaderOffset.read();
        bool goOn;
        if (endsWithSlash(name)) {
            engine.currentFolder.readForChange().name.set(name.substr(0, name.size() - 1));
            goOn = engine.folderListed.raise(id);
        } else {
            engine.currentFile.readForChange().name.set(name);
            goOn = engine.fileListed.raise(id);
        }
        if (!goOn) throw corvalt5::exception::Evacuation();

        Property<std::uint32_t>& total = engine.archiveInfo.readForChange().totalUncompressed;
        total.set(total.read() + centralHeader.uncompressedSize.read());
    }
    engine.scanFinished.raise();

    readChecked(input, endRecord);
    if (!endRecord.isValid()) throw corvalt5::exception::BadFormat(BAD_DIRECTORY_END);
}

void ZipReader::decodeFile(stream::SeekableInput& input) { decodeStream(input); }

void ZipReader::decodeStream(stream::SeekableInput& input) {
    if (!engine.decodeApproval.raise()) throw corvalt5::exception::Evacuation();
    engine.decodeStarted.raise(engine.archiveInfo.read().totalUncompressed.read());
    engine.endPosition.set(static_cast<std::uint32_t>(input.size()));

    input.seek(endRecordPosition);
    readChecked(input, endRecord);
    if (endRecord.diskNumber.read() != 0)
        throw corvalt5::exception::UnsupportedFormat(MULTI_PART);

    if (endRecord.centralDirectorySize.read() != 0) {
        input.seek(centralDirectoryPosition);
        readChecked(input, centralHeader);
        if (!centralHeader.isValid()) throw corvalt5::exception::BadFormat(BAD_DIRECTORY_ENTRY);
        input.seek(centralDirectoryPosition);
        extractEntries(input);
        engine.currentFile.readForChange().reset();
    }

    engine.decodeEnded.raise();
    engine.decodeFinished.raise();
}

void ZipReader::extractEntries(stream::SeekableInput& input) {
    bytesDone = 0;

    // Every entry is checked before the first byte is written: one refused entry refuses the
    // whole archive.
    std::vector<ZipEntry> entries;
    const std::uint16_t count = endRecord.totalEntries.read();
    entries.reserve(count);
    stream::BufferedSeekableInput directory(input, DIRECTORY_BUFFER);
    directory.seek(input.tell());
    for (std::uint16_t index = 0; index < count; ++index) {
        readChecked(directory, centralHeader);
        if (!centralHeader.isValid()) throw corvalt5::exception::BadFormat(BAD_DIRECTORY_ENTRY);
        if (isRefusedEntry(centralHeader))
            throw corvalt5::exception::UnsupportedMethod(REFUSED_ENTRY);
        entries.push_back({centralHeader.localHeaderOffset.read(),
                           centralHeader.compressedSize.read(), centralHeader.crc32.read(),
                           centralHeader.modDate.read(), centralHeader.modTime.read()});
    }

    topLevelNames.clear();
    for (const ZipEntry& entry : entries) {
        format::zip::LocalHeader header;
        locateLocalHeader(input, entry.localHeaderOffset, header);
        if (!header.isValid()) throw corvalt5::exception::BadFormat(BAD_LOCAL_HEADER);
        if (header.hasDataDescriptor()) {
            header.crc32.set(entry.crc32);
            header.compressedSize.set(entry.compressedSize);
            // A writer that streams may leave the local time empty as well (date 0 is no
            // date at all): the directory has the real one.
            if (header.modDate.read() == 0 && header.modTime.read() == 0) {
                header.modDate.set(entry.modDate);
                header.modTime.set(entry.modTime);
            }
        }
        if (header.isDirectory()) {
            extractFolderEntry(header);
        } else {
            extractFileEntry(input, entry, header);
        }
    }
}

void ZipReader::locateLocalHeader(stream::SeekableInput& input, std::uint32_t localHeaderOffset,
                                  format::zip::LocalHeader& header) {
    const std::uint64_t relative = std::uint64_t{startOffset()} + localHeaderOffset;
    stream::BufferedSeekableInput buffered(input, LOCAL_HEADER_BUFFER);
    for (const std::uint64_t candidate : {relative, std::uint64_t{localHeaderOffset}}) {
        try {
            buffered.seek(candidate);
            readChecked(buffered, header);
            // The data follows the header: that is where the decoder starts reading.
            input.seek(buffered.tell());
            return;
        } catch (const generic::exception&) {
            // Not there: try the offset as a file position.
        }
    }
    throw corvalt5::exception::BadFormat(NO_LOCAL_HEADER);
}

void ZipReader::extractFolderEntry(const format::zip::LocalHeader& header) {
    // A folder writes no data and so reports no progress of its own; without this report an
    // archive made mostly of folders would give the shell no moment to hear a stop request.
    if (!engine.progress.raise(static_cast<std::uint32_t>(bytesDone)))
        throw corvalt5::exception::Evacuation();
    const std::string& name = header.fileName.read();
    std::string path = mapOutputPath(name.substr(0, name.size() - 1));
    createOutputFolder(path, OUTPUT_ATTEMPTS);
}

void ZipReader::extractFileEntry(stream::SeekableInput& input, const ZipEntry& entry,
                                 format::zip::LocalHeader& header) {
    const std::string outputPath = mapOutputPath(header.fileName.read());
    {
        FileItem& file = engine.currentFile.readForChange();
        file.compressedSize.set(header.compressedSize.read());
        file.uncompressedSize.set(header.uncompressedSize.read());
        file.name.set(outputPath);
    }

    if (!engine.itemApproval.raise(entry.localHeaderOffset)) {
        bytesDone += header.uncompressedSize.read();
        if (!engine.progress.raise(static_cast<std::uint32_t>(bytesDone)))
            throw corvalt5::exception::Evacuation();
        return;
    }

    // A handler of itemApproval may have redirected the file.
    std::string path = engine.currentFile.read().name.read();
    stream::FileOutput output;
    createOutputFile(output, path, OUTPUT_ATTEMPTS);
    decodeEntryData(input, output, header);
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
                                const format::zip::LocalHeader& header) {
    try {
        std::unique_ptr<algorithm::MethodDecoder> decoder = createDecoder(engine, header);
        decoder->progressPosition.set(bytesDone);
        if (isBoundedByInput(header.method.read())) {
            decoder->inputSize.set(header.compressedSize.read());
        } else {
            decoder->outputSize.set(header.uncompressedSize.read());
        }
        decoder->process(input, output);
        bytesDone = decoder->progressPosition.read();
        if (decoder->crc.read() != header.crc32.read())
            throw corvalt5::exception::BadData(CRC_MISMATCH);
    } catch (...) {
        removePartialOutput(output);
        throw;
    }

    // The time is set through the open handle: the file is not shared while it is open.
    const format::zip::FatTime time(header.modDate.read(), header.modTime.read());
    output.file().setModificationFileTime(time.utcTime());
    output.close();
}

}  // namespace engine5
