// Listing and extraction of ZIP archives.

#include "readers/zip_reader.h"

#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "codecs/decoder_buffers.h"
#include "codecs/limited_input.h"
#include "codecs/method_decoder.h"
#include "engine/engine.h"
#include "errors/corvalt5_exception.h"
#include "errors/stream_exception.h"
#include "stream/file_output.h"
#include "stream/output_filter.h"
#include "stream/read_ahead_input.h"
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
const char* const OVERLAPPING_ENTRIES = "overlapping entries in zip reader";
const char* const MORE_THAN_DECLARED =
    "decoding produced more data than the entry declares in zip reader";

// Attempts the reader base gets for every output file and folder.
constexpr int OUTPUT_ATTEMPTS = 256;
// The highest "version needed to extract" we handle: 2.0, times ten as the field holds it.
constexpr std::uint16_t HIGHEST_VERSION_NEEDED = 20;

// Extraction gets the archive unbuffered and reads it forward through one read-ahead buffer:
// the directory, every local header and every entry's data (the decoders' own read-ahead is
// bounded by the entry's compressed size, so it never reads past it). Neighbouring entries
// then cost one system read between them instead of a few each, and no byte is read twice
// but the local headers, once for the overlap check and once for extraction.
constexpr std::uint32_t ARCHIVE_READ_AHEAD = 65536;

constexpr std::uint16_t FLAG_ENCRYPTED = 0x0001;
constexpr std::uint16_t FLAG_LARGE_WINDOW = 0x0002;
constexpr std::uint16_t FLAG_LITERAL_TREE = 0x0004;

// The method field's full 16 bits: 0x0108 is a method of its own, not Deflate.
enum Method : std::uint16_t {
    STORED = 0,
    SHRUNK = 1,
    REDUCED_1 = 2,
    REDUCED_4 = 5,
    IMPLODED = 6,
    DEFLATED = 8,
};

bool hasDecoder(std::uint16_t method) {
    return method <= IMPLODED || method == DEFLATED;
}

// The one table from a method to its decoder; a method without a decoder is refused here.
// Every decoder borrows the extraction's buffers; stored and Deflate entries their
// decompressors as well.
std::unique_ptr<algorithm::MethodDecoder> createDecoder(Engine& engine,
                                                        const format::zip::LocalHeader& header,
                                                        algorithm::DecoderBuffers& buffers) {
    const std::uint16_t method = header.method.read();
    const std::uint16_t flags = header.flags.read();
    if (method == STORED) return std::make_unique<algorithm::StoredDecoder>(engine, buffers);
    if (method == DEFLATED) return std::make_unique<algorithm::DeflateDecoder>(engine, buffers);
    std::unique_ptr<algorithm::MethodDecoder> decoder;
    if (method == SHRUNK) {
        decoder = std::make_unique<algorithm::ShrinkDecoder>(engine);
    } else if (method >= REDUCED_1 && method <= REDUCED_4) {
        decoder = std::make_unique<algorithm::ReduceDecoder>(engine, method - 1);
    } else if (method == IMPLODED) {
        decoder = std::make_unique<algorithm::ImplodeDecoder>(
            engine, (flags & FLAG_LITERAL_TREE) != 0, (flags & FLAG_LARGE_WINDOW) != 0);
    } else {
        throw corvalt5::exception::UnsupportedMethod(REFUSED_METHOD);
    }
    decoder->borrowBuffers(buffers);
    return decoder;
}

// The size each decompressor runs for: Stored and Shrink decode their compressed size,
// Reduce and Implode produce their uncompressed size, Deflate ends at its last block. That
// is what the method needs, not a bound: the reader bounds every method's input by the
// compressed size and its output by the declared uncompressed size.
bool decodesForInputSize(std::uint16_t method) { return method == STORED || method == SHRUNK; }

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
        if (count > left_) throw corvalt5::exception::BadData(MORE_THAN_DECLARED);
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
    header.compressedSize.set(entry.compressedSize);
    if (header.modDate.read() == 0 && header.modTime.read() == 0) {
        header.modDate.set(entry.modDate);
        header.modTime.set(entry.modTime);
    }
}

// The uncompressed size the entry's output may not exceed. The local header's own is left to
// the decoders as it is; where the sizes follow the data, the directory's counts.
std::uint64_t declaredSize(const format::zip::LocalHeader& header, const ZipEntry& entry) {
    return header.hasDataDescriptor() ? entry.uncompressedSize : header.uncompressedSize.read();
}

// The UTC modification time the entry's MS-DOS fields give, or none when they are no valid
// date and time (date 0, month 0, 0xFFFF): such a file keeps the time it was created with.
std::optional<std::uint64_t> modificationTime(const format::zip::LocalHeader& header) {
    try {
        return format::zip::FatTime(header.modDate.read(), header.modTime.read()).utcTime();
    } catch (const generic::exception&) {
        return std::nullopt;
    }
}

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

// Reads the next central header of the listing. A directory that ends before its end record's
// count is used up is a damaged directory, whatever the stream underneath says.
void readListedHeader(stream::SeekableInput& input, format::zip::CentralHeader& header) {
    try {
        readChecked(input, header);
    } catch (const stream::Exception&) {
        throw corvalt5::exception::BadFormat(BAD_CENTRAL_HEADER);
    }
}

}  // namespace

ZipReader::ZipReader(std::uint32_t startOffset, Engine& engine)
    : FormatReader(startOffset, engine) {}

ZipReader::~ZipReader() = default;

void ZipReader::setTestPass(ZipTestPass* pass) { testPass = pass; }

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
    const std::uint32_t directorySize = endRecord.centralDirectorySize.read();
    for (std::uint16_t index = 0; index < entries; ++index) {
        if (!engine.scanApproval.raise()) throw corvalt5::exception::Evacuation();
        readListedHeader(input, centralHeader);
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

    const std::uint64_t directoryEnd = input.tell();
    readChecked(input, endRecord);
    if (!endRecord.isValid()) throw corvalt5::exception::BadFormat(BAD_DIRECTORY_END);
    // The entries counted must be the directory's whole size: a count over a directory of
    // size 0 would list entries that extraction then silently skips.
    if (directoryEnd - centralDirectoryPosition != directorySize)
        throw corvalt5::exception::BadFormat(BAD_CENTRAL_HEADER);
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

void ZipReader::extractEntries(stream::SeekableInput& unbuffered) {
    bytesDone = 0;
    if (!decoderBuffers) decoderBuffers = std::make_unique<algorithm::DecoderBuffers>();
    stream::ReadAheadInput input(unbuffered, ARCHIVE_READ_AHEAD);

    // Every entry is checked before the first byte is written: one refused entry refuses the
    // whole archive.
    std::vector<ZipEntry> entries;
    const std::uint16_t count = endRecord.totalEntries.read();
    entries.reserve(count);
    for (std::uint16_t index = 0; index < count; ++index) {
        if (testPass) testPass->entryName.clear();
        readChecked(input, centralHeader);
        if (!centralHeader.isValid()) throw corvalt5::exception::BadFormat(BAD_DIRECTORY_ENTRY);
        if (testPass) testPass->entryName = centralHeader.fileName.read();
        if (isRefusedEntry(centralHeader))
            throw corvalt5::exception::UnsupportedMethod(REFUSED_ENTRY);
        entries.push_back({centralHeader.localHeaderOffset.read(),
                           centralHeader.compressedSize.read(), centralHeader.crc32.read(),
                           centralHeader.uncompressedSize.read(), centralHeader.modDate.read(),
                           centralHeader.modTime.read(),
                           testPass ? centralHeader.fileName.read() : std::string()});
    }
    refuseOverlappingEntries(input, entries);

    topLevelNames.clear();
    knownFolders.clear();
    for (const ZipEntry& entry : entries) {
        if (testPass) testPass->entryName = entry.name;
        format::zip::LocalHeader header;
        // Where the check of all entries found the header it finds again: the archive has
        // not changed since. Only a failure to read it there takes the search again.
        if (entry.localHeaderPosition == NOT_FOUND ||
            !readLocalHeaderAt(input, entry.localHeaderPosition, header))
            locateLocalHeader(input, entry.localHeaderOffset, header);
        if (!header.isValid()) throw corvalt5::exception::BadFormat(BAD_LOCAL_HEADER);
        takeDirectoryFields(header, entry);
        if (header.isDirectory()) {
            extractFolderEntry(header);
        } else {
            extractFileEntry(input, entry, header);
        }
        if (testPass) ++testPass->entriesPassed;
    }
    if (testPass) testPass->entryName.clear();
}

void ZipReader::refuseOverlappingEntries(stream::SeekableInput& input,
                                         std::vector<ZipEntry>& entries) {
    // Start -> end of every span so far; they are pairwise disjoint, so each new span only
    // needs to be compared with its neighbours. Refusing at the first overlap also bounds
    // the reading: the headers read before it lie in disjoint parts of the file.
    std::map<std::uint64_t, std::uint64_t> spans;
    const auto claim = [&](ZipEntry& entry, std::uint64_t start,
                           format::zip::LocalHeader& header) {
        entry.localHeaderPosition = start;
        takeDirectoryFields(header, entry);
        const std::uint64_t end = input.tell() + header.compressedSize.read();

        const auto next = spans.lower_bound(start);
        if (next != spans.end() && next->first < end)
            throw corvalt5::exception::BadFormat(OVERLAPPING_ENTRIES);
        if (next != spans.begin() && std::prev(next)->second > start)
            throw corvalt5::exception::BadFormat(OVERLAPPING_ENTRIES);
        spans.emplace_hint(next, start, end);
    };
    // Each entry's header is taken at its offset from the archive's start, or failing that
    // at its offset as a file position, as findLocalHeader() does. Trying the first reading
    // for all entries, then the second for those still missing, gives each entry the same
    // answer and lets both rounds read the archive forward: entry by entry, the two
    // positions lie the start offset apart. Spans are claimed as found, and whether any two
    // overlap does not depend on the order.
    const std::uint64_t base = startOffset();
    format::zip::LocalHeader header;
    for (ZipEntry& entry : entries)
        if (readLocalHeaderAt(input, base + entry.localHeaderOffset, header))
            claim(entry, base + entry.localHeaderOffset, header);
    // An entry whose local header is missing fails in its turn, as it always did: the
    // entries before it are still extracted.
    if (base == 0) return;
    for (ZipEntry& entry : entries)
        if (entry.localHeaderPosition == NOT_FOUND &&
            readLocalHeaderAt(input, entry.localHeaderOffset, header))
            claim(entry, entry.localHeaderOffset, header);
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

std::uint64_t ZipReader::findLocalHeader(stream::SeekableInput& input,
                                         std::uint32_t localHeaderOffset,
                                         format::zip::LocalHeader& header) {
    const std::uint64_t relative = std::uint64_t{startOffset()} + localHeaderOffset;
    for (const std::uint64_t candidate : {relative, std::uint64_t{localHeaderOffset}})
        if (readLocalHeaderAt(input, candidate, header)) return candidate;
    return NOT_FOUND;
}

void ZipReader::locateLocalHeader(stream::SeekableInput& input, std::uint32_t localHeaderOffset,
                                  format::zip::LocalHeader& header) {
    if (findLocalHeader(input, localHeaderOffset, header) == NOT_FOUND)
        throw corvalt5::exception::BadFormat(NO_LOCAL_HEADER);
}

void ZipReader::reportProgress() {
    if (!engine.progress.raise(static_cast<std::uint32_t>(bytesDone)))
        throw corvalt5::exception::Evacuation();
}

void ZipReader::extractFolderEntry(const format::zip::LocalHeader& header) {
    if (testPass) return;
    const std::string& name = header.fileName.read();
    std::string path = mapOutputPath(name.substr(0, name.size() - 1));
    createOutputFolder(path, OUTPUT_ATTEMPTS);
    // Folders write no data, so no decoder reports for them: without this an archive of
    // folders alone could not be cancelled.
    reportProgress();
}

void ZipReader::extractFileEntry(stream::SeekableInput& input, const ZipEntry& entry,
                                 format::zip::LocalHeader& header) {
    if (testPass) {
        decodeAndCheck(input, testPass->output, header, declaredSize(header, entry));
        return;
    }
    const std::string outputPath = mapOutputPath(header.fileName.read());
    {
        FileItem& file = engine.currentFile.readForChange();
        file.compressedSize.set(header.compressedSize.read());
        file.uncompressedSize.set(header.uncompressedSize.read());
        file.name.set(outputPath);
    }

    if (!engine.itemApproval.raise(entry.localHeaderOffset)) {
        bytesDone += header.uncompressedSize.read();
        reportProgress();
        return;
    }

    // A handler of itemApproval may have redirected the file.
    std::string path = engine.currentFile.read().name.read();
    stream::FileOutput output;
    createOutputFile(output, path, OUTPUT_ATTEMPTS);
    decodeEntryData(input, output, header, declaredSize(header, entry));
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
                                const format::zip::LocalHeader& header,
                                std::uint64_t declaredSize) {
    try {
        decodeAndCheck(input, output, header, declaredSize);
    } catch (...) {
        removePartialOutput(output);
        throw;
    }

    // The time is set through the open handle: the file is not shared while it is open. A
    // time that does not convert says nothing about the data, so extraction goes on.
    if (const std::optional<std::uint64_t> time = modificationTime(header))
        output.file().setModificationFileTime(*time);
    output.close();
}

void ZipReader::decodeAndCheck(stream::SeekableInput& input, stream::Output& output,
                               const format::zip::LocalHeader& header,
                               std::uint64_t declaredSize) {
    std::unique_ptr<algorithm::MethodDecoder> decoder =
        createDecoder(engine, header, *decoderBuffers);
    decoder->progressPosition.set(bytesDone);
    if (decodesForInputSize(header.method.read())) {
        decoder->inputSize.set(header.compressedSize.read());
    } else {
        decoder->outputSize.set(header.uncompressedSize.read());
    }
    // No decoder reads past the entry's compressed data, nor writes past its size.
    stream::LimitedInput entryData(input, header.compressedSize.read());
    DeclaredSizeOutput bounded(output, declaredSize);
    decoder->process(entryData, bounded);
    bytesDone = decoder->progressPosition.read();
    if (decoder->crc.read() != header.crc32.read())
        throw corvalt5::exception::BadData(CRC_MISMATCH);
}

}  // namespace engine5
