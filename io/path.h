#pragma once
// io::Path: what extraction does to a path before it creates anything. Paths are UTF-8 byte
// strings with the backslash as separator; lengths count UTF-16 units, as Windows counts them.
// The operations marked "in place" rewrite their argument. Failures throw io::Exception
// naming the path.

#include <cstdint>
#include <string>

#include "io/name_set.h"

namespace io {
namespace Path {

// Lengths in UTF-16 units. The calls' classic buffer holds 260 of them, NUL included: a path
// within MAX_SHORT_PATH reaches the calls as given. The calls that take no \\?\ form keep that
// limit: CreateProcess (for the program and its folder), the library loader, the shell's
// folder browser and the folder queries' answers.
constexpr std::uint32_t MAX_PATH_LENGTH = 260;
constexpr std::uint32_t MAX_SHORT_PATH = MAX_PATH_LENGTH - 1;
// The longest name the calls take in the \\?\ form, NUL included: the system's strings count
// their length in bytes in 16 bits.
constexpr std::uint32_t MAX_LONG_PATH_LENGTH = 32767;
// What the prefix adds at most to a full name: \\?\UNC\ in place of the two backslashes of
// \\server\share (\\?\ before a drive letter adds four).
constexpr std::uint32_t LONGEST_PREFIX_GROWTH = 6;
// The limit of every output path, as shown (without a prefix): local or UNC, a path of this
// length still fits the \\?\ form with its NUL. The shortening of names works to it.
constexpr std::uint32_t MAX_OUTPUT_PATH = MAX_LONG_PATH_LENGTH - 1 - LONGEST_PREFIX_GROWTH;
static_assert(MAX_OUTPUT_PATH > MAX_SHORT_PATH, "long paths go beyond the classic limit");
// The longest name of one file or folder, whatever the length of its path: NTFS and the file
// systems Wine passes names to refuse a component of more.
constexpr std::uint32_t MAX_NAME_COMPONENT = 255;
static_assert(MAX_NAME_COMPONENT < MAX_SHORT_PATH, "a classic path holds a name of any length");

bool exists(const std::string& path);
bool isDirectory(const std::string& path);
// In place: the absolute form, with backslashes; the empty path means the current folder.
void makeAbsolute(std::string& path);
// False for control bytes and the characters " * / < > ? |; the colon, the backslash and
// every byte of a UTF-8 character beyond ASCII are valid.
bool isValidNameCharacter(unsigned char c);
// In place: drops every invalid character; true when something was dropped.
bool stripInvalidCharacters(std::string& path);
// In place: when the path exists, the first free name of name_1.ext, name_2.ext, ... up to
// maxAttempts; true when the path was changed. Every variant stays in the path's folder and
// its name within MAX_NAME_COMPONENT; when none fits the length limits there, or all are
// taken, it throws.
bool makeUnique(std::string& path, int maxAttempts);
// The same, with the names in alsoTaken counted as existing: names that creation found
// taken although the existence test did not see them.
bool makeUnique(std::string& path, int maxAttempts, const NameSet& alsoTaken);
// In place: shortens the name (never the folder) so the path fits maxLength UTF-16 units,
// keeping the extension and cutting between characters; true when the path was shortened.
bool truncate(std::string& path, std::uint32_t maxLength);
// The same, with the name (extension included) also kept within maxNameLength units. A
// folder of the path longer than that is never shortened: it throws, as a folder part that
// leaves the name no room does.
bool truncate(std::string& path, std::uint32_t maxLength, std::uint32_t maxNameLength);
// Creates the folder and every missing folder above it.
void createDirectory(const std::string& path);
// Creates every missing folder above a file's path.
void createParentDirectory(const std::string& filePath);

}  // namespace Path
}  // namespace io
