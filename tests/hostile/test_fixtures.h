#pragma once
// Test-only helpers shared by the fault and load tests: file contents that show a shortened or
// misplaced piece, the tree an extraction left, and self-extracting files for the shell's run.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <string>

#include "app/archive_marker.h"
#include "tests/hostile/extraction_sandbox.h"
#include "tests/support/test_support.h"

namespace hostile {

// `size` bytes that differ from file to file (by `seed`) and do not repeat within 251 bytes.
inline std::string pattern(std::size_t size, unsigned seed) {
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<char>((i % 251) * 7 + seed * 31 + i / 251);
    return bytes;
}

// Every file beneath `folder`: its path relative to it (with "/") and its contents.
inline std::map<std::string, std::string> treeOf(const fs::path& folder) {
    std::map<std::string, std::string> tree;
    for (const fs::path& relative : filesBeneath(folder))
        tree[relative.generic_string()] = testsupport::readFile(folder / relative);
    return tree;
}

// A self-extracting file as the builder makes one: stub bytes up to a 512-byte boundary, the
// marker, the archive.
inline std::string markedExecutable(const std::string& archive) {
    std::string bytes = "MZ";
    bytes.resize(app::ARCHIVE_MARKER_ALIGNMENT, '\0');
    for (unsigned char c : app::archiveMarker()) bytes += static_cast<char>(c);
    return bytes + archive;
}

}  // namespace hostile
