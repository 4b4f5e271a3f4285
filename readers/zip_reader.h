#pragma once
// The reader for ZIP archives, which may follow other data in their file (the stub). It lists
// an archive from its central directory and extracts every entry with the decoder of its
// method. ZIP64 archives and entries read as the classic ones, with 64-bit counts, sizes and
// offsets; exact times from the NTFS and UT extra fields win over the MS-DOS time.
// Multi-part archives, encryption and methods the method table (codecs/method_table.h) has
// no decoder for are refused before anything is written.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/format_reader.h"
#include "zip/central_header.h"
#include "zip/end_header.h"
#include "zip/extra_field.h"
#include "zip/local_header.h"

namespace stream {
class Output;
}  // namespace stream

namespace algorithm {
class DecoderBuffers;
}  // namespace algorithm

namespace engine5 {

// A test pass over an archive: extraction with every check and every decode, the CRC-32s
// compared, but the data of each file entry written to `output` and nothing created on disk
// (no file, no folder, no time set). The reader fills in how far the pass got.
struct ZipTestPass {
    explicit ZipTestPass(stream::Output& output) : output(output) {}

    stream::Output& output;
    // The archive name of the entry being checked or decoded; empty while the checks concern
    // the archive as a whole. After a failure it names the entry at fault, if any.
    std::string entryName;
    // Entries, files and folders, that passed every check and decoded with the right CRC-32.
    std::uint32_t entriesPassed = 0;
};

// What extraction keeps of one central header until its entry is processed. The list of all
// entries stays whole during an extraction, so what few entries have is kept beside it.
struct ZipEntry {
    // As stored (from the ZIP64 field where the header moved it there), without the start
    // offset.
    std::uint64_t localHeaderOffset = 0;
    std::uint64_t compressedSize = 0;
    // The bound of the entry's output when its local header leaves the sizes to the data.
    std::uint64_t uncompressedSize = 0;
    std::uint32_t crc32 = 0;
    // The central time, for entries whose writer left the local one empty (see
    // extractEntries).
    std::uint16_t modDate = 0;
    std::uint16_t modTime = 0;
    // Where the entry's CentralExtras stand in the reader's list of them; NO_CENTRAL_EXTRAS
    // for an entry whose central extra field holds neither exact times nor a Unicode Path.
    std::uint32_t centralExtras = NO_CENTRAL_EXTRAS;
    // How the writer stored the name, for decoding the local header's copy of it: the
    // central UTF-8 flag and the writer's system.
    std::uint16_t nameFlags = 0;
    std::uint8_t host = 0;

    static constexpr std::uint32_t NO_CENTRAL_EXTRAS = ~std::uint32_t{0};
};
static_assert(sizeof(ZipEntry) <= 40, "an entry's record stays small");

// What a central extra field gives its entry, for the few entries whose field holds any of it.
struct CentralExtras {
    // Exact times, for a local header that has none.
    format::zip::ExactTimes times;
    // The central extra field when it holds a Unicode Path block, which applies to the local
    // name when it is the same name; empty otherwise.
    std::string unicodePathField;
};

// The last MS-DOS date and time converted to UTC, and the answer (none when they make no
// time): the entries of an archive mostly share a few times, and each conversion asks for the
// time zone's rule of its date (the C library of the POSIX build reads its zone file every
// time).
struct DosTimeConversion {
    std::uint32_t dosTime = 0;  // date in the high half, time in the low half
    bool made = false;
    std::optional<std::uint64_t> utc;
};

// What the end records say of the central directory: the classic end record's fields, or the
// ZIP64 end record's where the archive has one.
struct ZipDirectory {
    std::uint64_t entries = 0;
    std::uint64_t size = 0;
    std::uint64_t offset = 0;
    // Not 0 for an archive that spans several disks.
    std::uint64_t diskNumber = 0;
    bool zip64 = false;
};

class ZipReader final : public FormatReader {
public:
    ZipReader(std::uint64_t startOffset, Engine& engine);
    ~ZipReader() override;

    void scan(stream::SeekableInput& input) override;
    void decodeStream(stream::SeekableInput& input) override;
    void decodeFile(stream::SeekableInput& input) override;

    // Position of the first central header: of the stored directory offset taken from the
    // archive's start and as a file position, the one where a whole central header begins
    // and the directory ends at the record that follows it; failing that, the first at which
    // a header reads; NOT_FOUND when neither holds a header.
    std::uint64_t locateCentralDirectory(stream::SeekableInput& input,
                                         std::uint64_t directoryOffset);

    // One "not found" for every search of the reader, the end record's included.
    static constexpr std::uint64_t NOT_FOUND = format::zip::EndHeader::NOT_FOUND;

    // Makes decodeStream() run the test pass `pass` instead of extracting; null extracts
    // again. The pass must outlive the decoding.
    void setTestPass(ZipTestPass* pass);

private:
    // Reads the end records at endRecordPosition into `directory`: the classic one, and the
    // ZIP64 one where a locator stands right before the classic record.
    void readDirectoryEnd(stream::SeekableInput& input);
    // Reads the archive through one read-ahead buffer, which the steps below get as input.
    void extractEntries(stream::SeekableInput& unbuffered);
    // Sets the times of the folders this extraction made, once their files are written (each
    // file written into a folder moves the folder's modification time).
    void setFolderTimes();
    // Chooses what the stored local header offsets count from, once for the whole archive:
    // the archive's start where the first entry's local header is found from there (its whole
    // signature and the name of its central header), else the file's start where it is found
    // there; else what the central directory was found with. Reading each offset both ways
    // would let a file position taken from the archive's start land on another entry's
    // header.
    void chooseOffsetBase(stream::SeekableInput& input, const ZipEntry& first,
                          const std::string& firstName);
    // Refuses, before anything is written, an archive in which two entries' local header and
    // data share bytes: one header counted many times over writes many files from few bytes.
    void refuseOverlappingEntries(stream::SeekableInput& input,
                                  const std::vector<ZipEntry>& entries);
    // Reads a local header at position; false when none can be read there. The input then
    // stands at the entry's data.
    bool readLocalHeaderAt(stream::SeekableInput& input, std::uint64_t position,
                           format::zip::LocalHeader& header);
    // Reads the entry's local header where the offset base puts it. The input then stands at
    // the entry's data.
    void locateLocalHeader(stream::SeekableInput& input, const ZipEntry& entry,
                           format::zip::LocalHeader& header);
    void extractFolderEntry(const format::zip::LocalHeader& header, const ZipEntry& entry);
    void extractFileEntry(stream::SeekableInput& input, const ZipEntry& entry,
                          format::zip::LocalHeader& header);
    void decodeEntryData(stream::SeekableInput& input, stream::FileOutput& output,
                         const format::zip::LocalHeader& header, const ZipEntry& entry);
    // Raises progress at bytesDone; a "stop" answer becomes an Evacuation.
    void reportProgress();
    // Decodes the entry's data into output, at most the uncompressed size it declares, and
    // compares its CRC-32: what extraction and a test pass share.
    void decodeAndCheck(stream::SeekableInput& input, stream::Output& output,
                        const format::zip::LocalHeader& header, const ZipEntry& entry);
    // Closes and, unless a handler objects, deletes a file whose decoding failed.
    void removePartialOutput(stream::FileOutput& output);

    // The archive's base: stored offsets count from here when the archive was appended as is.
    std::uint64_t startOffset() const;
    // The file position of the entry's local header; NOT_FOUND beyond 2^64.
    std::uint64_t headerPosition(const ZipEntry& entry) const;

    format::zip::CentralHeader centralHeader;
    format::zip::EndHeader endRecord;
    ZipDirectory directory;
    std::uint64_t endRecordPosition = 0;
    std::uint64_t centralDirectoryPosition = 0;
    // Where the central directory must end: at the ZIP64 end record, or at the end record.
    std::uint64_t directoryEndPosition = 0;
    // What this archive's stored local header offsets count from (see chooseOffsetBase).
    std::uint64_t offsetBase = 0;
    // Folders made by this extraction, with the times of their entries.
    std::vector<std::pair<std::string, format::zip::ExactTimes>> folderTimes;
    // What the central extra fields of this extraction's entries give (see ZipEntry).
    std::vector<CentralExtras> centralExtras;
    // The last MS-DOS date and time converted for an entry.
    DosTimeConversion lastDosTime;
    ZipTestPass* testPass = nullptr;
    // Made at the first extraction, lent to every entry's decoder.
    std::unique_ptr<algorithm::DecoderBuffers> decoderBuffers;
};

}  // namespace engine5
