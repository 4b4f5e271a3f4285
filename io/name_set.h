#pragma once
// io::NameSet: a set of names (paths, byte-wise ordered) kept in sorted arrays instead of a tree
// of nodes, which costs less memory and much less of the stub's code. The arrays have sizes that
// are distinct powers of two, the smaller merged into the larger when a new name makes two of a
// size (as a binary counter carries): an insertion moves each name O(log n) times in all, and a
// lookup is one binary search per array, so a tree listed in any order of its folders stays
// O(n log n). It offers no removal.

#include <initializer_list>
#include <string>
#include <vector>

namespace io {

class NameSet {
public:
    NameSet() = default;
    NameSet(std::initializer_list<std::string> names);

    bool contains(const std::string& name) const;
    // Adds the name unless it is there; true when it was added.
    bool insert(const std::string& name);
    void clear();

private:
    // Enough arrays for 2^40 names, since their sizes are distinct powers of two.
    static constexpr int MOST_RUNS = 40;
    // The first runCount_ are in use: each sorted, no name in two of them, sizes falling.
    std::vector<std::string> runs_[MOST_RUNS];
    int runCount_ = 0;
};

}  // namespace io
