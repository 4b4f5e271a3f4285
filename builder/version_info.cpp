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
    stream::MemoryOutput bytes;
    stream::LittleEndianOutput out(bytes);
    out.write16(0);  // length, set below
    out.write16(valueLength);
    out.write16(type);
    for (char16_t unit : key) out.write16(unit);
    out.write16(0);
    padTo(out, 4);
    writeBytes(out, value);
    for (const std::string& child : children) {
        padTo(out, 4);
        writeBytes(out, child);
    }
    std::string made = bytes.bytes();
    if (made.size() > 0xFFFF) throw FormatError("version information longer than 64 KiB");
    putU16(made, 0, static_cast<std::uint16_t>(made.size()));
    return made;
}

std::string textBlock(const std::u16string& key, const std::string& utf8) {
    std::u16string text = utf16FromUtf8(utf8);
    stream::MemoryOutput value;
    stream::LittleEndianOutput out(value);
    for (char16_t unit : text) out.write16(unit);
    out.write16(0);
    return block(key, TEXT, static_cast<std::uint16_t>(text.size() + 1), value.bytes(), {});
}

void writeVersion(stream::LittleEndianOutput& out, const std::optional<VersionNumber>& version) {
    const std::array<std::uint16_t, 4> parts =
        version ? version->parts : std::array<std::uint16_t, 4>{};
    out.write32(std::uint32_t{parts[0]} << 16 | parts[1]);
    out.write32(std::uint32_t{parts[2]} << 16 | parts[3]);
}

}  // namespace

std::string versionInfoResource(const VersionOptions& version) {
    stream::MemoryOutput fixed;
    stream::LittleEndianOutput out(fixed);
    out.write32(FIXED_INFO_SIGNATURE);
    out.write32(FIXED_INFO_VERSION);
    writeVersion(out, version.fileVersion);
    writeVersion(out, version.productVersion);
    out.write32(FILE_FLAGS_MASK);
    out.write32(0);  // flags: not a debug, pre-release or patched build
    out.write32(OS_NT_WINDOWS32);
    out.write32(FILE_TYPE_APP);
    out.write32(0);  // subtype
    out.write32(0);  // date, high and low: left empty as resource compilers do
    out.write32(0);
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

    stream::MemoryOutput translation;
    stream::LittleEndianOutput translationOut(translation);
    translationOut.write16(VERSION_INFO_LANGUAGE);
    translationOut.write16(CODE_PAGE_UNICODE);

    const std::string table = block(utf16FromUtf8(VERSION_STRING_TABLE), TEXT, 0, "", strings);
    const std::string stringInfo = block(u"StringFileInfo", TEXT, 0, "", {table});
    const std::string var = block(u"Translation", BINARY, 4, translation.bytes(), {});
    const std::string varInfo = block(u"VarFileInfo", TEXT, 0, "", {var});
    return block(u"VS_VERSION_INFO", BINARY, FIXED_INFO_SIZE, fixed.bytes(), {stringInfo, varInfo});
}

}  // namespace builder
