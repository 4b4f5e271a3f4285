#pragma once
// Archives a folder as a ZIP file in memory, with the system's own record writers, for
// mksfx to append to the stub. Only what the stub can extract unchanged goes in: names are
// checked against the rules of Windows file names before any file is read, and the archive
// stays within the sizes a ZIP without ZIP64 and the stub's 32-bit file positions allow.
// It does not take existing ZIP files apart: those are appended as they are.

#include <stdexcept>
#include <string>

#include "builder/command_line.h"

namespace builder {

// A folder that cannot be archived; the message names the file and the reason, in one line.
class ArchiveError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The ZIP archive of everything below folder (the folder itself is not an entry). Entries
// come in a stable order: the names of each folder sorted byte by byte, a folder's own entry
// before its contents. Offsets count from the archive's first byte. With Deflate, an entry
// whose compressed form would not be smaller is stored. level is zlib's, 1 to 9.
std::string archiveFolder(const std::string& folder, Compression compression, int level);

}  // namespace builder
