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

// Each value is cleared where it stands, and the tracked ones marked unchanged: no temporary
// records are built and destroyed for each entry.
void FileItem::reset() {
    name.readForChange().clear();
    unicodeName.readForChange().clear();
    unicodeName.changed().set(false);
    compressedSize.set(0);
    compressedSize.changed().set(false);
    uncompressedSize.set(0);
    uncompressedSize.changed().set(false);
    fileType.readForChange() = format::data::OSType(UNKNOWN_CODE);
    fileType.changed().set(false);
    fileCreator.readForChange() = format::data::OSType(UNKNOWN_CODE);
    fileCreator.changed().set(false);
}

}  // namespace engine5
