#pragma once
// The offsets inside a ZIP archive that mksfx appends to the stub. Other tools (unzip, 7-Zip,
// libarchive, Python) read the offsets of the central directory and of each local header as
// positions in the whole file; the stub takes them as positions after its archive's start
// where the first entry's local header (with its name) is found that way, and as file
// positions otherwise. Written as file positions, the executable is a valid ZIP file for
// everyone, as long as the stub's first reading does not find that header. Entry data, names
// and every other field stay byte for byte as they were. Archives are read and written as
// streams: nothing here holds a whole archive or its whole directory. ZIP64 archives get
// file positions as well, in their ZIP64 records and fields; one whose marks no ZIP64 records
// resolve is appended as it is.

#include <cstdint>
#include <string>

#include "builder/archive_sink.h"
#include "builder/builder_exception.h"
#include "stream/seekable_input.h"

namespace builder {

// Copies `archive` to the end of `sink`, with its end record's directory offset and each
// central header's local header offset turned into positions in the sink. An archive whose
// offsets count from some byte before it (a ZIP with a prefix) is understood from where its
// directory really is. Throws NotZipError when there is no end record, FormatError when the
// directory does not read, and for archives the stub cannot take (several disks) before
// anything is written. An archive with ZIP64 marks but no ZIP64 records is copied unchanged.
void copyWithFilePositions(stream::SeekableInput& archive, ArchiveSink& sink);

// Whether the stub, reading `file` with its archive starting at `archiveStart`, would take
// the offsets for ones counted from the archive start: the directory ends at its end record
// that way, or the first entry's local header, with its name, is found that way. Then the
// offsets must count from the archive start instead.
bool stubMisreadsFilePositions(stream::SeekableInput& file, std::uint32_t archiveStart);

// For the archive that ends `sink` from `archiveStart` on, written with file positions:
// keeps them, or, where the stub would misread them, replaces them by offsets
// from the archive start (the stub reads those first; other tools then warn about the bytes
// in front). Answers whether file positions were kept.
bool settleOffsets(ArchiveSink& sink, std::uint32_t archiveStart);

// The same for archives in memory: `archive` as it reads with its first byte at `position`,
// and `archive` appended to `file`, whose size is where the archive starts.
std::string withFilePositions(const std::string& archive, std::uint32_t position);
bool appendArchive(std::string& file, const std::string& archive);

}  // namespace builder
