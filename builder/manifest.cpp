// See manifest.h.
#include "builder/manifest.h"

#include <cctype>
#include <utility>

#include "builder/bytes.h"

namespace builder {

namespace {

// The opening bracket keeps a closing tag from matching.
const char* const ELEMENT = "<requestedExecutionLevel";

// The cast matters because std::isspace is undefined for negative char values, such as bytes of
// UTF-8 text.
bool isSpace(char c) {
    return std::isspace(static_cast<unsigned char>(c)) != 0;
}

// Where the level attribute's value starts and how long it is, within the element.
std::pair<size_t, size_t> levelValue(const std::string& manifest) {
    const size_t element = manifest.find(ELEMENT);
    const FormatError missing("the manifest has no requestedExecutionLevel with a level");
    if (element == std::string::npos) throw missing;
    const size_t end = manifest.find('>', element);
    if (end == std::string::npos) throw missing;
    // The search is case-sensitive, so the "Level" in the element's own name is no hit, and
    // starting past the bracket keeps at - 1 inside the string.
    for (size_t at = manifest.find("level", element + 1); at != std::string::npos && at < end;
         at = manifest.find("level", at + 1)) {
        if (!isSpace(manifest[at - 1])) continue;  // part of another name, like "uiAccesslevel"
        size_t next = at + 5;
        while (next < end && isSpace(manifest[next])) ++next;
        if (next == end || manifest[next] != '=') continue;
        ++next;
        while (next < end && isSpace(manifest[next])) ++next;
        if (next == end || (manifest[next] != '"' && manifest[next] != '\'')) throw missing;
        // The value ends at the same kind of quote that opened it.
        const size_t close = manifest.find(manifest[next], next + 1);
        if (close == std::string::npos || close > end) throw missing;
        // With level="asInvoker" at 0, the quotes stand at 6 and 16, giving start 7 and length 9.
        return {next + 1, close - next - 1};
    }
    throw missing;
}

}  // namespace

// Only the characters between the quotes change, so level comes without quotes; a FormatError from
// levelValue passes through.
std::string withExecutionLevel(const std::string& manifest, const std::string& level) {
    const auto [start, length] = levelValue(manifest);
    std::string changed = manifest;
    changed.replace(start, length, level);
    return changed;
}

std::string executionLevel(const std::string& manifest) {
    const auto [start, length] = levelValue(manifest);
    return manifest.substr(start, length);
}

}  // namespace builder
