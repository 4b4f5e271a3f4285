#pragma once
// Test-only: what tests/support/unzip-reference made of one archive (the script describes the
// layout), read back for the tests that compare an extraction with the peers'.

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace testsupport {

class UnzipReference {
public:
    explicit UnzipReference(std::filesystem::path dir) : dir_(std::move(dir)) {}

    // unzip's extraction.
    std::filesystem::path tree() const { return dir_ / "tree"; }
    std::filesystem::path zipinfoListing() const { return dir_ / "zipinfo.txt"; }
    std::filesystem::path linkListing() const { return dir_ / "links.txt"; }

    // unzip's exit code; -1 where no reference was made.
    int unzipCode() const {
        std::ifstream in(dir_ / "unzip.rc");
        int code = -1;
        in >> code;
        return in ? code : -1;
    }

    // 7-Zip's modification times in whole seconds since 1970, by name ('/' as separator);
    // empty where 7-Zip was not there.
    std::map<std::string, std::int64_t> sevenZipTimes() const {
        std::map<std::string, std::int64_t> times;
        std::ifstream in(dir_ / "7z.times");
        std::string line;
        while (std::getline(in, line)) {
            const std::size_t tab = line.find('\t');
            if (tab == std::string::npos) continue;
            times[line.substr(tab + 1)] = std::stoll(line.substr(0, tab));
        }
        return times;
    }

private:
    std::filesystem::path dir_;
};

// The archives of a corpus run (`unzip-reference --corpus`) under root, by their path in the
// corpus ('/' as separator), sorted. The trees of the references are not searched.
inline std::vector<std::string> referencedArchives(const std::filesystem::path& root) {
    namespace fs = std::filesystem;
    std::vector<std::string> archives;
    std::error_code error;
    for (auto item = fs::recursive_directory_iterator(root, error);
         !error && item != fs::recursive_directory_iterator(); item.increment(error)) {
        if (!item->is_directory() || !fs::exists(item->path() / "unzip.rc")) continue;
        archives.push_back(fs::relative(item->path(), root).generic_string());
        item.disable_recursion_pending();
    }
    std::sort(archives.begin(), archives.end());
    return archives;
}

}  // namespace testsupport
