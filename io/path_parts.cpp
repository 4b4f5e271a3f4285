// io::PathParts: the split of a path at its last separator and its last dot.
#include "io/path_parts.h"

namespace io {

PathParts::PathParts(const std::string& path, char separator)
    : path_(path), separator_(separator) {}

void PathParts::setPath(const std::string& path) {
    path_ = path;
    parsed_ = false;
}

// Parts worked out for another separator would be wrong for this one.
void PathParts::setSeparator(char separator) {
    separator_ = separator;
    parsed_ = false;
}

void PathParts::reset() {
    separator_ = '\\';
    parsed_ = false;
}

// With the backslash as separator, a path that has none is split at its last forward slash,
// so that paths written the POSIX way split too. A dot counts only after the folder part.
void PathParts::parse() {
    if (parsed_) return;
    std::string::size_type separator = path_.rfind(separator_);
    if (separator == std::string::npos && separator_ == '\\') separator = path_.rfind('/');
    const std::string::size_type nameStart = separator == std::string::npos ? 0 : separator + 1;
    directory_ = path_.substr(0, nameStart);
    const std::string::size_type dot = path_.rfind('.');
    if (dot != std::string::npos && dot >= nameStart) {
        name_ = path_.substr(nameStart, dot - nameStart);
        extension_ = path_.substr(dot);
    } else {
        name_ = path_.substr(nameStart);
        extension_.clear();
    }
    parsed_ = true;
}

std::string PathParts::directory() {
    parse();
    return directory_;
}

std::string PathParts::name() {
    parse();
    return name_;
}

std::string PathParts::extension() {
    parse();
    return extension_;
}

}  // namespace io
