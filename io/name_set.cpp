// The sorted array of names: binary search for both questions.

#include "io/name_set.h"

#include <algorithm>

namespace io {

NameSet::NameSet(std::initializer_list<std::string> names) {
    for (const std::string& name : names) insert(name);
}

bool NameSet::contains(const std::string& name) const {
    return std::binary_search(names_.begin(), names_.end(), name);
}

bool NameSet::insert(const std::string& name) {
    // Names arriving in order land at the end, where nothing needs to move.
    const auto place = std::lower_bound(names_.begin(), names_.end(), name);
    if (place != names_.end() && *place == name) return false;
    names_.insert(place, name);
    return true;
}

}  // namespace io
