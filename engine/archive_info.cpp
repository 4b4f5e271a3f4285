// The archive record and its reset.

#include "engine/archive_info.h"

namespace engine5 {

ArchiveInfo::ArchiveInfo() : startOffset(0), formatCode(0) {
    reset();
}

void ArchiveInfo::reset() {
    itemCount.set(0);
    rootName.readForChange().clear();
    totalCompressed.set(0);
    totalUncompressed.set(0);
    totalUncompressedBytes.set(0);
}

}  // namespace engine5
