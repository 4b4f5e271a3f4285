#pragma once
// Archives a folder as a ZIP file for mksfx to append to the stub, streaming each file from
// the disk into the output with the system's own record writers, so that no file and no
// archive is ever held whole in memory. Only what the stub can extract unchanged goes in:
// names are checked against the rules of Windows file names before any file is read. Names
// are stored as UTF-8 (flagged when not plain ASCII), times as MS-DOS local time and as exact
// UTC seconds, and ZIP64 records are written where sizes, offsets or the entry count need
// them. Whether the stub can read the result (its size, ZIP64) is for mksfx's check to say.
// It does not take existing ZIP files apart: those are copied as they are.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "builder/archive_sink.h"
#include "builder/builder_exception.h"
#include "builder/command_line.h"

namespace builder {

// A file or folder to archive: its stored name (UTF-8, '/' between components, folders end
// with '/') and where it is.
struct FolderEntry {
    std::string name;
    std::filesystem::path path;
    bool isFolder;
};

struct WrittenArchive {
    std::uint64_t entries;
    bool zip64;  // some entry or the end of the archive has ZIP64 records
};

// Everything below folder (the folder itself is not an entry), in a stable order: the names
// of each folder sorted byte by byte, a folder's own entry before its contents. Every name is
// checked here, before anything is read or written.
std::vector<FolderEntry> listFolder(const std::string& folder);

// Writes the ZIP archive of the listed entries to sink from its current end on; offsets are
// positions in the sink. An entry whose compressed form would not be smaller is stored.
// level is the method's own (its range in builder/entry_compressor.h). With a password every file's
// data is encrypted (WinZip AES-256, AE-2; builder/entry_encryption.h); names, sizes and times stay
// readable.
WrittenArchive writeFolderArchive(const std::vector<FolderEntry>& entries, Compression compression,
                                  int level, ArchiveSink& sink,
                                  const std::optional<std::string>& password = std::nullopt);

// The archive of the folder in memory, offsets counting from its first byte: for tests.
std::string archiveFolder(const std::string& folder, Compression compression, int level,
                          const std::optional<std::string>& password = std::nullopt);

}  // namespace builder
