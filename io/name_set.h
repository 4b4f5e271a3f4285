#pragma once
// io::SortedRuns: entries keyed by a name (paths, byte-wise ordered) kept in sorted arrays
// instead of a tree of nodes, which costs less memory and less code (docs/stub-size.md). The
// arrays have sizes that are distinct powers of two, the smaller merged into the larger when a
// new entry makes two of a size (as a binary counter carries): each entry moves O(log n) times
// in all, and a lookup is one binary search per array, so names met in any order (the folders
// of a tree, the files of a flat archive) stay O(n log n). Nothing is ever removed.
// io::NameSet holds names, io::NameMap a name and what it stands for.

#include <algorithm>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

namespace io {

inline const std::string& keyOf(const std::string& name) {
    return name;
}
inline const std::string& keyOf(const std::pair<std::string, std::string>& pair) {
    return pair.first;
}

template <typename Entry>
class SortedRuns {
public:
    // The entry with this key, or null; valid until the next insertion.
    const Entry* find(const std::string& key) const {
        for (int i = 0; i < runCount_; ++i) {
            const std::vector<Entry>& run = runs_[i];
            const auto place = std::lower_bound(
                run.begin(), run.end(), key,
                [](const Entry& entry, const std::string& name) { return keyOf(entry) < name; });
            if (place != run.end() && keyOf(*place) == key) return &*place;
        }
        return nullptr;
    }

    // Adds the entry unless its key is there; true when it was added.
    bool insert(Entry entry) {
        if (find(keyOf(entry))) return false;
        runs_[runCount_++].push_back(std::move(entry));
        while (runCount_ >= 2 && runs_[runCount_ - 1].size() >= runs_[runCount_ - 2].size()) {
            mergeLastTwo();
            --runCount_;
        }
        return true;
    }

    // True when visit is true for some entry; they are visited in no particular order.
    template <typename Visit>
    bool any(Visit visit) const {
        for (int i = 0; i < runCount_; ++i)
            for (const Entry& entry : runs_[i])
                if (visit(entry)) return true;
        return false;
    }

    bool empty() const { return runCount_ == 0; }

    void clear() {
        for (int i = 0; i < runCount_; ++i) runs_[i].clear();
        runCount_ = 0;
    }

private:
    void mergeLastTwo() {
        std::vector<Entry>& smaller = runs_[runCount_ - 1];
        std::vector<Entry>& larger = runs_[runCount_ - 2];
        std::vector<Entry> merged;
        merged.reserve(larger.size() + smaller.size());
        std::size_t i = 0;
        std::size_t j = 0;
        while (i < larger.size() || j < smaller.size()) {
            const bool fromLarger =
                j == smaller.size() || (i < larger.size() && keyOf(larger[i]) < keyOf(smaller[j]));
            merged.push_back(std::move(fromLarger ? larger[i++] : smaller[j++]));
        }
        larger.swap(merged);
        // Its memory stays for the next array of its size.
        smaller.clear();
    }

    // Enough arrays for 2^40 entries, since their sizes are distinct powers of two.
    static constexpr int MOST_RUNS = 40;
    // The first runCount_ are in use: each sorted, no key in two of them, sizes falling.
    std::vector<Entry> runs_[MOST_RUNS];
    int runCount_ = 0;
};

class NameSet {
public:
    NameSet() = default;
    NameSet(std::initializer_list<std::string> names) {
        for (const std::string& name : names) insert(name);
    }

    bool contains(const std::string& name) const { return names_.find(name) != nullptr; }
    // Adds the name unless it is there; true when it was added.
    bool insert(const std::string& name) { return names_.insert(name); }
    void clear() { names_.clear(); }

private:
    SortedRuns<std::string> names_;
};

using NameMap = SortedRuns<std::pair<std::string, std::string>>;

}  // namespace io
