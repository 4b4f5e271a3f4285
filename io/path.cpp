// io::Path: absolute names, invalid characters, name conflicts, length limits and folders.
#include "io/path.h"

#include "errors/io_exception.h"
#include "io/file_name_calls.h"
#include "io/path_parts.h"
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

// GetFullPathNameA into a buffer of MAX_PATH_LENGTH bytes; false when it fails or the answer
// does not fit.
bool fullPathName(const std::string& path, std::string& result) {
    char buffer[MAX_PATH_LENGTH];
    const DWORD length = filenamecalls::getFullPathName(path, MAX_PATH_LENGTH, buffer);
    if (length == 0 || length >= MAX_PATH_LENGTH) return false;
    result.assign(buffer, length);
    return true;
}

// "_" and the number in decimal; written by hand because the C library's formatter would
// add tens of kilobytes to the stub for this one use.
std::string numberSuffix(int attempt) {
    std::string digits;
    for (unsigned value = static_cast<unsigned>(attempt); digits.empty() || value != 0; value /= 10)
        digits.insert(digits.begin(), static_cast<char>('0' + value % 10));
    return "_" + digits;
}

bool isBareDrive(const std::string& path) {
    return path.size() == 2 && path[1] == ':';
}

// Creates p after every missing folder above it. The search for the folder above skips a
// backslash in the first position, which stands for the root.
void createChain(const std::string& p) {
    if (isBareDrive(p) || isDirectory(p)) return;
    const std::string::size_type separator = p.rfind('\\');
    if (separator != std::string::npos && separator > 0) createChain(p.substr(0, separator));
    if (!filenamecalls::createDirectory(p)) {
        const DWORD error = GetLastError();
        throw Exception(CANNOT_CREATE_DIRECTORY + p, error);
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
            throw Exception(CANNOT_RESOLVE + given + TO_AN_ABSOLUTE_NAME);
    }
    path = resolved;
}

// The bytes 0x81, 0x8D-0x90, 0x9D, 0x9E and 0xBF are refused too: code-page bytes that do not
// make valid name characters.
bool isValidNameCharacter(unsigned char c) {
    if (c < 0x20) return false;
    switch (c) {
    case '"':
    case '*':
    case '/':
    case '<':
    case '>':
    case '?':
    case '|':
    case 0x81:
    case 0x8D:
    case 0x8E:
    case 0x8F:
    case 0x90:
    case 0x9D:
    case 0x9E:
    case 0xBF: return false;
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
    return makeUnique(path, maxAttempts, std::set<std::string>());
}

// Candidates stay within MAX_PATH_LENGTH - 2 characters: the stem gives way, the number and
// the extension never do, and neither does the folder: shortening stops at the last
// backslash, or the candidate would leave the folder it was meant for. A dot before the last
// backslash belongs to a folder, not to an extension.
bool makeUnique(std::string& path, int maxAttempts, const std::set<std::string>& alsoTaken) {
    const auto taken = [&](const std::string& candidate) {
        return exists(candidate) || alsoTaken.count(candidate) != 0;
    };
    if (!taken(path)) return false;
    const std::string::size_type separator = path.rfind('\\');
    const std::string::size_type dot = path.rfind('.');
    const bool hasExtension =
        dot != std::string::npos && (separator == std::string::npos || dot > separator);
    const std::string stem = hasExtension ? path.substr(0, dot) : path;
    const std::string extension = hasExtension ? path.substr(dot) : std::string();
    const std::string::size_type folderLength =
        separator == std::string::npos ? 0 : separator + 1;

    for (int attempt = 1; attempt <= maxAttempts; ++attempt) {
        const std::string suffix = numberSuffix(attempt);
        // Longer numbers fit no better: no later candidate can fit either.
        if (folderLength + suffix.size() + extension.size() + 2 > MAX_PATH_LENGTH) break;
        std::string candidate = stem;
        while (candidate.size() + suffix.size() + extension.size() + 2 > MAX_PATH_LENGTH)
            candidate.pop_back();
        path = candidate + suffix + extension;
        if (!taken(path)) return true;
    }
    throw Exception(CANNOT_RESOLVE_CONFLICT + path);
}

bool truncate(std::string& path, std::uint32_t maxLength) {
    if (path.size() <= maxLength) return false;
    PathParts parts(path, '\\');
    const std::string directory = parts.directory();
    const std::string name = parts.name();
    const std::string extension = parts.extension();
    if (directory.size() + SHORTEST_NAME_ROOM > maxLength) throw Exception(CANNOT_TRUNCATE + path);

    // Unsigned on purpose: an extension longer than the room left makes it wrap to a large
    // value, and the name is then kept whole before the final cut.
    const std::uint32_t room = maxLength - static_cast<std::uint32_t>(extension.size()) -
                               static_cast<std::uint32_t>(directory.size());
    std::string result = directory + (room > SHORTEST_NAME_ROOM ? name.substr(0, room) : name);
    result += extension;
    if (result.size() > maxLength) result.resize(maxLength);
    path = result;
    return true;
}

// The root ("\" without its backslash) has nothing to create.
void createDirectory(const std::string& path) {
    if (path.empty()) return;
    const std::string p = path.back() == '\\' ? path.substr(0, path.size() - 1) : path;
    if (p.empty()) return;
    // Refused before its parents are made: none of them would be of use.
    if (!filenamecalls::fits(p)) throw Exception(CANNOT_CREATE_DIRECTORY + p);
    createChain(p);
}

void createParentDirectory(const std::string& filePath) {
    if (filePath.empty()) return;
    const std::string directory = PathParts(filePath, '\\').directory();
    if (!isDirectory(directory)) createDirectory(directory);
}

}  // namespace Path
}  // namespace io
