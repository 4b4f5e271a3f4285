#pragma once
// The reader for ZIP archives, which may follow other data in their file (the stub). It lists
// an archive from its central directory and extracts every entry with the decoder of its
// method. ZIP64 archives and entries read as the classic ones, with 64-bit counts, sizes and
// offsets; exact times from the NTFS and UT extra fields win over the MS-DOS time.
// Encrypted entries (WinZip AES, ZipCrypto) are decrypted with the password the shell gives
// through the engine's passwordRequest. Multi-part archives, PKWARE's strong encryption and
// methods the method table (codecs/method_table.h) has no decoder for are refused before
// anything is written.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/format_reader.h"
#include "zip/central_header.h"
#include "zip/end_header.h"
#include "zip/extra_field.h"

namespace stream {
class Output;
class SeekableInput;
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
    // The names of encrypted entries left unchecked because no password was given.
    std::vector<std::string> untested;
};

// What extraction keeps of one central header until its entry is processed. The list of all
// entries stays whole during an extraction, so what few entries have is kept beside it
// (ZipExtractionPlanner does both).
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
    // Reads the end records at endRecordPosition_ into directory_: the classic one, and the
    // ZIP64 one where a locator stands right before the classic record.
    void readDirectoryEnd(stream::SeekableInput& input);

    // The archive's base: stored offsets count from here when the archive was appended as is.
    std::uint64_t startOffset() const;

    format::zip::CentralHeader centralHeader_;
    format::zip::EndHeader endRecord_;
    ZipDirectory directory_;
    std::uint64_t endRecordPosition_ = 0;
    std::uint64_t centralDirectoryPosition_ = 0;
    // Where the central directory must end: at the ZIP64 end record, or at the end record.
    std::uint64_t directoryEndPosition_ = 0;
    ZipTestPass* testPass_ = nullptr;
    // Made at the first extraction; each entry job borrows them in its turn.
    std::unique_ptr<algorithm::DecoderBuffers> decoderBuffers_;
};

}  // namespace engine5
