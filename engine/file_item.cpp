// The file record and its reset.

#include "engine/file_item.h"

namespace engine5 {

namespace {
// The four-character code of a file whose type or creator nobody has stated.
const char* const UNKNOWN_CODE = "????";
}  // namespace

FileItem::FileItem()
    : fileType(format::data::OSType(UNKNOWN_CODE)),
      fileCreator(format::data::OSType(UNKNOWN_CODE)) {
    reset();
}

void FileItem::reset() {
    name.set("");
    unicodeName = TrackedValue<std::wstring>();
    compressedSize = TrackedValue<std::uint32_t>(0);
    uncompressedSize = TrackedValue<std::uint32_t>(0);
    fileType = TrackedValue<format::data::OSType>(format::data::OSType(UNKNOWN_CODE));
    fileCreator = TrackedValue<format::data::OSType>(format::data::OSType(UNKNOWN_CODE));
}

}  // namespace engine5
