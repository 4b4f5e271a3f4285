#pragma once
// The record of the file entry being listed or extracted. During a scan its name is the name
// stored in the archive; during extraction it is the full output path, which a handler of
// itemApproval may change to redirect the file.

#include <cstdint>
#include <string>

#include "stream/os_type.h"
#include "values/tracked_value.h"
#include "values/value.h"

namespace engine5 {

class FileItem {
public:
    FileItem();

    // Back to an empty name, zero sizes, unknown type codes and cleared change marks.
    void reset();

    Value<std::string> name;
    TrackedValue<std::uint32_t> compressedSize;
    TrackedValue<std::uint32_t> uncompressedSize;

    // Kept for the record's interface; nothing in this system sets or reads them (reset()
    // clears them). The name in UTF-16 and the four-character type and creator codes.
    TrackedValue<std::wstring> unicodeName;
    TrackedValue<format::data::OSType> fileType;
    TrackedValue<format::data::OSType> fileCreator;
};

}  // namespace engine5
