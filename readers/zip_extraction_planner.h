#pragma once
// The sequential half of a ZIP extraction: it reads the central directory again, refuses the
// archive before anything is written (PKWARE's strong encryption, a method or version without
// a decoder, overlapping entries), reads each entry's local header, checks an encrypted
// entry's password (asking the shell through passwordRequest), decides every output name and
// numbered variant through the reader base, creates the folders and files, and raises the
// notifications in archive order. Each file entry's data is then decoded by a ZipEntryJob,
// which gets everything the planner decided about it: on the planner's thread, one job at a
// time, or handed to the workers of a ZipEntryPool (see there) when extraction has more than
// one worker; the planner then collects their results in archive order. A planner serves one
// extraction.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "readers/zip_entry_job.h"
#include "readers/zip_reader.h"
#include "zip/central_header.h"
#include "zip/extra_field.h"
#include "zip/local_header.h"

namespace stream {
class ReadAheadInput;
class SeekableInput;
}  // namespace stream

namespace algorithm {
class DecoderBuffers;
}  // namespace algorithm

namespace engine5 {

class Engine;
class FormatReader;
class ZipEntryPool;

class ZipExtractionPlanner {
public:
    // names maps and creates the outputs (the reader base); directory and
    // centralDirectoryPosition are what the reader found; a non-null testPass makes the
    // extraction a test pass. spareBuffers lends the decoders' buffers from job to job and
    // keeps them for the reader's next extraction.
    ZipExtractionPlanner(FormatReader& names, Engine& engine, const ZipDirectory& directory,
                         std::uint64_t centralDirectoryPosition, ZipTestPass* testPass,
                         std::unique_ptr<algorithm::DecoderBuffers>& spareBuffers);
    ~ZipExtractionPlanner();
    ZipExtractionPlanner(const ZipExtractionPlanner&) = delete;
    ZipExtractionPlanner& operator=(const ZipExtractionPlanner&) = delete;

    // Extracts every entry of the directory. archive is the reader's input over the archive
    // file; the planner reads it through a read-ahead buffer of its own, by positioned reads.
    void run(stream::SeekableInput& archive);

private:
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
    // Maps, approves and creates the entry's file, then lets its job decode it.
    // input is the planner's read-ahead, standing at the entry's data. False where a test
    // pass left an encrypted entry untested for want of a password.
    bool extractFileEntry(stream::SeekableInput& archive, stream::ReadAheadInput& input,
                          const ZipEntry& entry, const format::zip::LocalHeader& header);
    // Reads what precedes an encrypted entry's data and checks the password with it, asking
    // the shell for one (again) as needed; fills in work's decryption and takes the
    // encryption's bytes out of its compressed size. False where a test pass has no password.
    bool prepareDecryption(stream::ReadAheadInput& input, const format::zip::LocalHeader& header,
                           ZipEntryWork& work);
    // Asks through passwordRequest; false when the shell has none to give.
    bool askPassword(bool again);
    // Raises progress at bytesDone_ (with workers, at the pool's position); a "stop" answer
    // becomes an Evacuation.
    void reportProgress();
    // The entries after the directory's checks, planned in archive order.
    void planEntries(stream::SeekableInput& archive, stream::ReadAheadInput& input,
                     const std::vector<ZipEntry>& entries, const std::vector<std::string>& names);

    // The archive's base: stored offsets count from here when the archive was appended as is.
    std::uint64_t startOffset() const;
    // The file position of the entry's local header; NOT_FOUND beyond 2^64.
    std::uint64_t headerPosition(const ZipEntry& entry) const;

    FormatReader& names_;
    Engine& engine_;
    const ZipDirectory& directory_;
    const std::uint64_t centralDirectoryPosition_;
    ZipTestPass* const testPass_;
    std::unique_ptr<algorithm::DecoderBuffers>& spareBuffers_;

    format::zip::CentralHeader centralHeader_;
    // Uncompressed bytes accounted for in this extraction: the base of progress.
    std::uint64_t bytesDone_ = 0;
    // What this archive's stored local header offsets count from (see chooseOffsetBase).
    std::uint64_t offsetBase_ = 0;
    // Folders made by this extraction, with the times of their entries.
    std::vector<std::pair<std::string, format::zip::ExactTimes>> folderTimes_;
    // What the central extra fields of this extraction's entries give (see ZipEntry).
    std::vector<CentralExtras> centralExtras_;
    // The password the shell gave for this extraction's encrypted entries, once asked.
    std::optional<std::string> password_;
    // The last MS-DOS date and time converted for an entry.
    DosTimeConversion lastDosTime_;
    // The workers of this extraction, when it has more than one.
    std::unique_ptr<ZipEntryPool> pool_;
};

}  // namespace engine5
