// Path operations on arbitrary bytes: the split always puts the path back together, stripping
// leaves only valid characters, and shortening either fits the limit (in UTF-16 units, as the
// calls count), with the name within the limit of one component when asked, or fails
// cleanly, never cutting a UTF-8 character in two. The first two bytes
// give the length limit; the rest is the path.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "errors/io_exception.h"
#include "io/path.h"
#include "io/path_parts.h"
#include "platform/utf.h"

namespace {

void require(bool condition) {
    if (!condition) std::abort();
}

void checkParts(const std::string& path) {
    for (const char separator : {'\\', '/'}) {
        io::PathParts parts(path, separator);
        const std::string directory = parts.directory();
        require(directory + parts.name() + parts.extension() == path);
        require(parts.extension().empty() || parts.extension()[0] == '.');
    }
}

void checkStrip(const std::string& path) {
    std::string stripped = path;
    const bool changed = io::Path::stripInvalidCharacters(stripped);
    require(changed == (stripped != path));
    for (const char c : stripped)
        require(c == '\\' || io::Path::isValidNameCharacter(static_cast<unsigned char>(c)));
}

// Both forms: the path's limit alone, and with the limit of one name, which the name (the
// part after the folder, which is kept) must then fit whether or not it was cut.
void checkTruncate(const std::string& path, std::uint32_t maxLength) {
    for (const bool nameLimited : {false, true}) {
        std::string shortened = path;
        try {
            const bool changed =
                nameLimited ? io::Path::truncate(shortened, maxLength, io::Path::MAX_NAME_COMPONENT)
                            : io::Path::truncate(shortened, maxLength);
            require(changed ? utf::utf16Length(shortened) <= maxLength : shortened == path);
            require(!utf::isUtf8(path) || utf::isUtf8(shortened));
            const std::string directory = io::PathParts(path).directory();
            if (changed) require(shortened.compare(0, directory.size(), directory) == 0);
            if (nameLimited && utf::isUtf8(path))
                require(utf::utf16Length(shortened.substr(directory.size())) <=
                        io::Path::MAX_NAME_COMPONENT);
        } catch (const io::Exception&) {
            require(shortened == path);
        }
    }
}

void checkAbsolute(const std::string& path) {
    if (path.find('\0') != std::string::npos) return;  // not a path the system can pass on
    std::string absolute = path;
    try {
        io::Path::makeAbsolute(absolute);
        require(utf::utf16Length(absolute) <= io::Path::MAX_OUTPUT_PATH);
    } catch (const io::Exception&) {
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    const std::uint32_t maxLength = static_cast<std::uint32_t>(data[0] << 8 | data[1]);
    const std::string path(reinterpret_cast<const char*>(data + 2), size - 2);
    checkParts(path);
    checkStrip(path);
    checkTruncate(path, maxLength);
    checkAbsolute(path);
    return 0;
}
