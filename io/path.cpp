// io::Path: absolute names, invalid characters, name conflicts, length limits and folders.
#include "io/path.h"

#include <algorithm>

#include "errors/io_exception.h"
#include "io/file_name_calls.h"
#include "io/path_parts.h"
#include "io/system_text.h"
#include "platform/utf.h"
#include "platform/win32.h"

namespace io {
namespace Path {

namespace {

const char* const CANNOT_RESOLVE = "cannot resolve ";
const char* const TO_AN_ABSOLUTE_NAME = " to an absolute name";
const char* const CANNOT_RESOLVE_CONFLICT =
    "io::Path::makeUnique() cannot resolve name conflict for ";
const char* const CANNOT_TRUNCATE = "cannot truncate ";
const char* const CANNOT_CREATE_DIRECTORY = "cannot create (directory) ";

// truncate() keeps at least this many characters of a name it shortens, and refuses a folder
// part that leaves less room than that.
constexpr std::uint32_t SHORTEST_NAME_ROOM = 6;

// makeUnique()'s candidates are at most this long.
constexpr std::uint32_t LONGEST_CANDIDATE = MAX_OUTPUT_PATH - 1;

// False when the call fails or the answer does not fit its buffer.
bool fullPathName(const std::string& path, std::string& result) {
    const std::optional<std::string> full = filenamecalls::getFullPathName(path);
    if (!full) return false;
    result = *full;
    return true;
}

// Lengths count UTF-16 units, as the calls do: a name in Japanese is as long for Windows as
// one in ASCII of as many characters, though its UTF-8 takes three times the bytes. Cuts fall
// between two characters, never inside one.
std::uint32_t lengthOf(const std::string& text) {
    return static_cast<std::uint32_t>(systemtext::wideLength(text));
}

std::string firstUnits(const std::string& text, std::uint32_t units) {
    return text.substr(0, utf::prefixWithinUnits(text, units));
}

void dropLastCharacter(std::string& text) {
    while (!text.empty() && (static_cast<unsigned char>(text.back()) & 0xC0) == 0x80)
        text.pop_back();
    if (!text.empty()) text.pop_back();
}

// A folder part (ending with its backslash) with a component of more than maxLength units.
bool hasFolderLongerThan(const std::string& directory, std::uint32_t maxLength) {
    std::string::size_type start = 0;
    for (std::string::size_type end; (end = directory.find('\\', start)) != std::string::npos;
         start = end + 1) {
        // UTF-8 takes at least as many bytes as UTF-16 takes units: a component of no more
        // bytes than the limit fits without being counted.
        if (end - start > maxLength && lengthOf(directory.substr(start, end - start)) > maxLength)
            return true;
    }
    return false;
}

// A name and its extension within `budget` units: the name gives way, keeping at least
// SHORTEST_NAME_ROOM characters, and the extension stays whole unless the final cut falls
// into it.
std::string shortenedName(const std::string& name, const std::string& extension,
                          std::uint32_t budget) {
    // Unsigned on purpose: an extension longer than the budget makes the room wrap to a large
    // value, and the name is then kept whole before the final cut.
    const std::uint32_t room = budget - lengthOf(extension);
    const std::string kept =
        (room > SHORTEST_NAME_ROOM ? firstUnits(name, room) : name) + extension;
    return firstUnits(kept, budget);
}

// "_" and the number in decimal; written by hand because the C library's formatter would
// add tens of kilobytes to the stub for this one use.
std::string numberSuffix(int attempt) {
    return "_" + systemtext::decimalText(static_cast<std::uint32_t>(attempt));
}

bool isBareDrive(const std::string& path) {
    return path.size() == 2 && path[1] == ':';
}

// Creates p after every missing folder above it. Most folders an extraction makes are new and
// their parent is there, so creation comes first and one call does it; only a refusal asks
// more: an existing folder is fine, a missing parent is made (the refusal then names the
// highest folder that could not be made) and creation tried again. The search for the folder
// above skips a backslash in the first position, which stands for the root.
void createChain(const std::string& p) {
    if (isBareDrive(p) || filenamecalls::createDirectory(p)) return;
    const DWORD error = GetLastError();
    if (isDirectory(p)) return;
    const std::string::size_type separator = p.rfind('\\');
    const bool hasParent = separator != std::string::npos && separator > 0;
    if (!hasParent || isDirectory(p.substr(0, separator)))
        generic::raise<Exception>(CANNOT_CREATE_DIRECTORY + p, error);
    createChain(p.substr(0, separator));
    if (!filenamecalls::createDirectory(p)) {
        const DWORD again = GetLastError();
        generic::raise<Exception>(CANNOT_CREATE_DIRECTORY + p, again);
    }
}

}  // namespace

bool exists(const std::string& path) {
    return filenamecalls::getFileAttributes(path) != INVALID_FILE_ATTRIBUTES;
}

bool isDirectory(const std::string& path) {
    if (path.empty()) return false;
    const DWORD attributes = filenamecalls::getFileAttributes(path);
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// A path too long to resolve gets one more try with its name shortened to the limit.
void makeAbsolute(std::string& path) {
    const std::string given = path;
    std::string resolved;
    if (!fullPathName(given.empty() ? "." : given, resolved)) {
        std::string shortened = given;
        if (!truncate(shortened, MAX_OUTPUT_PATH) || !fullPathName(shortened, resolved))
            generic::raise<Exception>(CANNOT_RESOLVE + given + TO_AN_ABSOLUTE_NAME);
    }
    path = resolved;
}

// Names are UTF-8: bytes from 0x80 up are parts of characters, and valid like any letter.
bool isValidNameCharacter(unsigned char c) {
    if (c < 0x20) return false;
    switch (c) {
        case '"':
        case '*':
        case '/':
        case '<':
        case '>':
        case '?':
        case '|': return false;
        default: return true;
    }
}

bool stripInvalidCharacters(std::string& path) {
    std::string kept;
    kept.reserve(path.size());
    for (const char c : path)
        if (c == '\\' || isValidNameCharacter(static_cast<unsigned char>(c))) kept.push_back(c);
    const bool changed = kept != path;
    path = kept;
    return changed;
}

bool makeUnique(std::string& path, int maxAttempts) {
    return makeUnique(path, maxAttempts, NameSet());
}

// Candidates stay one unit below the limit of output paths (a classic 258 below 259), and
// their names within the limit of one component: the stem gives way, the number and the extension
// never do, and neither does the folder: shortening stops at the last backslash, or the candidate
// would leave the folder it was meant for. A dot before the last backslash belongs to a folder, not
// to an extension.
bool makeUnique(std::string& path, int maxAttempts, const NameSet& alsoTaken) {
    const auto taken = [&](const std::string& candidate) {
        return exists(candidate) || alsoTaken.contains(candidate);
    };
    if (!taken(path)) return false;
    const std::string::size_type separator = path.rfind('\\');
    const std::string::size_type dot = path.rfind('.');
    const bool hasExtension =
        dot != std::string::npos && (separator == std::string::npos || dot > separator);
    const std::string stem = hasExtension ? path.substr(0, dot) : path;
    const std::string extension = hasExtension ? path.substr(dot) : std::string();
    const std::uint32_t folderLength =
        separator == std::string::npos ? 0 : lengthOf(path.substr(0, separator + 1));
    const std::uint32_t extensionLength = lengthOf(extension);
    // The name is bound by the file systems' limit of one component, the path by the limit
    // of output paths.
    const std::uint32_t longest = std::min(LONGEST_CANDIDATE, folderLength + MAX_NAME_COMPONENT);

    for (int attempt = 1; attempt <= maxAttempts; ++attempt) {
        const std::string suffix = numberSuffix(attempt);
        // Longer numbers fit no better: no later candidate can fit either.
        if (folderLength + suffix.size() + extensionLength > longest) break;
        std::string candidate = stem;
        while (lengthOf(candidate) + suffix.size() + extensionLength > longest)
            dropLastCharacter(candidate);
        path = candidate + suffix + extension;
        if (!taken(path)) return true;
    }
    generic::raise<Exception>(CANNOT_RESOLVE_CONFLICT + path);
}

bool truncate(std::string& path, std::uint32_t maxLength) {
    // A name is never longer than its path: the path's limit is the only one.
    return truncate(path, maxLength, maxLength);
}

bool truncate(std::string& path, std::uint32_t maxLength, std::uint32_t maxNameLength) {
    PathParts parts(path, '\\');
    const std::string directory = parts.directory();
    const std::string name = parts.name();
    const std::string extension = parts.extension();
    if (hasFolderLongerThan(directory, maxNameLength))
        generic::raise<Exception>(CANNOT_TRUNCATE + path);
    if (lengthOf(path) <= maxLength && lengthOf(name) + lengthOf(extension) <= maxNameLength)
        return false;
    if (lengthOf(directory) + SHORTEST_NAME_ROOM > maxLength)
        generic::raise<Exception>(CANNOT_TRUNCATE + path);
    // The name gets whichever room is smaller: what the path leaves it, or its own limit.
    const std::uint32_t budget = std::min(maxNameLength, maxLength - lengthOf(directory));
    path = directory + shortenedName(name, extension, budget);
    return true;
}

// The root ("\" without its backslash) has nothing to create.
void createDirectory(const std::string& path) {
    if (path.empty()) return;
    const std::string p = path.back() == '\\' ? path.substr(0, path.size() - 1) : path;
    if (p.empty()) return;
    // Refused before its parents are made: none of them would be of use.
    if (!filenamecalls::fits(p)) generic::raise<Exception>(CANNOT_CREATE_DIRECTORY + p);
    createChain(p);
}

void createParentDirectory(const std::string& filePath) {
    if (filePath.empty()) return;
    createDirectory(PathParts(filePath, '\\').directory());
}

}  // namespace Path
}  // namespace io
