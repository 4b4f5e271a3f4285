#pragma once
// io::NameSet: a set of names (paths, byte-wise ordered) kept as one sorted array. The names an
// extraction remembers are few next to its items and come mostly in order, so an array costs
// less than a tree of nodes, in memory and in the stub's code. It offers no removal.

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
    void clear() { names_.clear(); }

private:
    std::vector<std::string> names_;  // sorted, without repeats
};

}  // namespace io
