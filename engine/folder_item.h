#pragma once
// The record of the folder entry being listed or created; its name comes without the
// trailing "/" the archive stores.

#include <string>

#include "values/tracked_value.h"
#include "values/value.h"

namespace engine5 {

class FolderItem {
public:
    FolderItem();

    void reset();

    Value<std::string> name;

    // Kept for the record's interface; nothing in this system sets or reads it (reset()
    // clears it): the name in UTF-16.
    TrackedValue<std::wstring> unicodeName;
};

}  // namespace engine5
