#pragma once
// io::PathParts: splits one path into its folder (up to and including the last separator),
// its name and its extension (from the last dot after the folder). The parts are worked out on
// first request and kept until the path or the separator changes.

#include <string>

namespace io {

class PathParts {
public:
    explicit PathParts(const std::string& path, char separator = '\\');

    // The full path as stored.
    const std::string& path() const { return path_; }
    void setPath(const std::string& path);
    void setSeparator(char separator);
    void parse();
    std::string directory();
    std::string name();
    std::string extension();
    // Separator back to the backslash; the parts are worked out again on the next request.
    void reset();

private:
    std::string path_;
    char separator_;
    bool parsed_ = false;
    std::string directory_;
    std::string name_;
    std::string extension_;
};

}  // namespace io
