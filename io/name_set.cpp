// The sorted arrays of names: a binary search in each, and merges as names come.

#include "io/name_set.h"

#include <algorithm>

namespace io {

NameSet::NameSet(std::initializer_list<std::string> names) {
    for (const std::string& name : names) insert(name);
}

bool NameSet::contains(const std::string& name) const {
    for (int i = 0; i < runCount_; ++i)
        if (std::binary_search(runs_[i].begin(), runs_[i].end(), name)) return true;
    return false;
}

bool NameSet::insert(const std::string& name) {
    if (contains(name)) return false;
    runs_[runCount_++].push_back(name);
    while (runCount_ >= 2 && runs_[runCount_ - 1].size() >= runs_[runCount_ - 2].size()) {
        std::vector<std::string>& smaller = runs_[runCount_ - 1];
        std::vector<std::string>& larger = runs_[runCount_ - 2];
        std::vector<std::string> merged;
        merged.reserve(larger.size() + smaller.size());
        std::size_t i = 0;
        std::size_t j = 0;
        while (i < larger.size() || j < smaller.size()) {
            const bool fromLarger =
                j == smaller.size() || (i < larger.size() && larger[i] < smaller[j]);
            merged.push_back(std::move(fromLarger ? larger[i++] : smaller[j++]));
        }
        larger.swap(merged);
        // Its memory stays for the next array of its size.
        smaller.clear();
        --runCount_;
    }
    return true;
}

void NameSet::clear() {
    for (int i = 0; i < runCount_; ++i) runs_[i].clear();
    runCount_ = 0;
}

}  // namespace io
