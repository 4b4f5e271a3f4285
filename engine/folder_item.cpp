// The folder record and its reset.

#include "engine/folder_item.h"

namespace engine5 {

FolderItem::FolderItem() {
    reset();
}

void FolderItem::reset() {
    name.readForChange().clear();
    unicodeName.readForChange().clear();
    unicodeName.changed().set(false);
}

}  // namespace engine5
