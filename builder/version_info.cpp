// See version_info.h. Every block of the resource has one layout: its length in bytes (16
// bits, children included, the padding after the last child not), the length of its value
// (16 bits: bytes for binary values, UTF-16 units with the terminator for texts), its type
// (0 binary, 1 text), its key as a zero-terminated UTF-16 string, padding to 4 bytes, the
// value, padding to 4 bytes, and its child blocks, each starting on a 4-byte boundary:
//
//   VS_VERSION_INFO (value: the 52-byte fixed part)
//     StringFileInfo
//       040904B0 (US English, Unicode)
//         CompanyName, FileDescription, FileVersion, LegalCopyright, ProductName, ProductVersion
//     VarFileInfo
//       Translation (value: language 0x0409, code page 1200)
#include "builder/version_info.h"

#include <vector>

#include "builder/bytes.h"
#include "builder/wide_text.h"
#include "platform/resource_layout.h"

namespace builder {

namespace {

constexpr std::uint32_t FIXED_INFO_SIGNATURE = 0xFEEF04BD;
constexpr std::uint32_t FIXED_INFO_VERSION = 0x00010000;
constexpr std::uint32_t FILE_FLAGS_MASK = 0x3F;  // every flag of VS_FF_* is meaningful
constexpr std::uint32_t OS_NT_WINDOWS32 = 0x00040004;
constexpr std::uint32_t FILE_TYPE_APP = 1;
constexpr std::uint16_t FIXED_INFO_SIZE = 13 * 4;
constexpr std::uint16_t BINARY = 0;
constexpr std::uint16_t TEXT = 1;
constexpr std::uint16_t CODE_PAGE_UNICODE = 1200;

std::string block(const std::u16string& key, std::uint16_t type, std::uint16_t valueLength,
                  const std::string& value, const std::vector<std::string>& children) {
    std::string out;
    appendU16(out, 0);  // length, set below
    appendU16(out, valueLength);
    appendU16(out, type);
    for (char16_t unit : key) appendU16(out, unit);
    appendU16(out, 0);
    padTo(out, 4);
    out += value;
    for (const std::string& child : children) {
        padTo(out, 4);
        out += child;
    }
    if (out.size() > 0xFFFF) throw FormatError("version information longer than 64 KiB");
    putU16(out, 0, static_cast<std::uint16_t>(out.size()));
    return out;
}

std::string textBlock(const std::u16string& key, const std::string& utf8) {
    std::u16string text = utf16FromUtf8(utf8);
    std::string value;
    for (char16_t unit : text) appendU16(value, unit);
    appendU16(value, 0);
    return block(key, TEXT, static_cast<std::uint16_t>(text.size() + 1), value, {});
}

void appendVersion(std::string& out, const std::optional<VersionNumber>& version) {
    const std::array<std::uint16_t, 4> parts =
        version ? version->parts : std::array<std::uint16_t, 4>{};
    appendU32(out, std::uint32_t{parts[0]} << 16 | parts[1]);
    appendU32(out, std::uint32_t{parts[2]} << 16 | parts[3]);
}

}  // namespace

std::string versionInfoResource(const VersionOptions& version) {
    std::string fixed;
    appendU32(fixed, FIXED_INFO_SIGNATURE);
    appendU32(fixed, FIXED_INFO_VERSION);
    appendVersion(fixed, version.fileVersion);
    appendVersion(fixed, version.productVersion);
    appendU32(fixed, FILE_FLAGS_MASK);
    appendU32(fixed, 0);  // flags: not a debug, pre-release or patched build
    appendU32(fixed, OS_NT_WINDOWS32);
    appendU32(fixed, FILE_TYPE_APP);
    appendU32(fixed, 0);  // subtype
    appendU32(fixed, 0);  // date, high and low: left empty as resource compilers do
    appendU32(fixed, 0);
    static_assert(FIXED_INFO_SIZE == 52, "VS_FIXEDFILEINFO is thirteen 32-bit fields");

    std::vector<std::string> strings;
    auto add = [&](const char16_t* key, const std::optional<std::string>& text) {
        if (text) strings.push_back(textBlock(key, *text));
    };
    add(u"CompanyName", version.company);
    add(u"FileDescription", version.description);
    if (version.fileVersion) add(u"FileVersion", version.fileVersion->text);
    add(u"LegalCopyright", version.copyright);
    add(u"ProductName", version.productName);
    if (version.productVersion) add(u"ProductVersion", version.productVersion->text);

    std::string translation;
    appendU16(translation, VERSION_INFO_LANGUAGE);
    appendU16(translation, CODE_PAGE_UNICODE);

    const std::string table = block(utf16FromUtf8(VERSION_STRING_TABLE), TEXT, 0, "", strings);
    const std::string stringInfo = block(u"StringFileInfo", TEXT, 0, "", {table});
    const std::string var = block(u"Translation", BINARY, 4, translation, {});
    const std::string varInfo = block(u"VarFileInfo", TEXT, 0, "", {var});
    return block(u"VS_VERSION_INFO", BINARY, FIXED_INFO_SIZE, fixed, {stringInfo, varInfo});
}

}  // namespace builder
