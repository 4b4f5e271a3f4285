// The folder record and its reset.

#include "engine/folder_item.h"

namespace engine5 {

FolderItem::FolderItem() {
    reset();
}

void FolderItem::reset() {
    name.set("");
    unicodeName = TrackedValue<std::wstring>();
}

}  // namespace engine5
