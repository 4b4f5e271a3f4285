#pragma once
// The record that describes the open archive: where it is, where it starts inside its file,
// its format and the totals the scan adds up. One per engine, overwritten per archive.

#include <cstdint>
#include <string>

#include "values/value.h"

namespace engine5 {

class ArchiveInfo {
public:
    ArchiveInfo();

    // Clears the counts and totals; path, start offset and format code keep their values,
    // since the engine's open and the shell set those before a scan resets the record.
    void reset();

    Value<std::string> path;
    // Offset of the archive's first byte in its file: stored offsets count from here.
    Value<std::uint64_t> startOffset;
    Value<std::int32_t> formatCode;
    Value<std::uint32_t> totalUncompressed;
    // The same sum in 64 bits, without wrapping: what a progress display counts to when the
    // entries hold 4 GiB or more.
    Value<std::uint64_t> totalUncompressedBytes;

    // Kept for the record's interface; nothing in this system sets or reads them (reset()
    // clears them). The number of entries, the archive's common top-level name and the sum
    // of the compressed sizes.
    Value<std::uint32_t> itemCount;
    Value<std::string> rootName;
    Value<std::uint32_t> totalCompressed;
};

}  // namespace engine5
