// Decoding of stored entry names (see entry_names.h).
#include "readers/entry_names.h"

#include <array>
#include <optional>
#include <string_view>

#include "codecs/crc32.h"
#include "io/system_text.h"
#include "platform/utf.h"
#include "zip/extra_field.h"
#include "zip/zip_format.h"

namespace engine5 {
namespace entrynames {

namespace {

// Code page 437's characters for the bytes 0x80 to 0xFF, eight to a line, as Unicode code
// points (the published table of the IBM PC character set).
constexpr std::array<std::uint16_t, 128> CODE_PAGE_437 = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8, 0x00EF,
    0x00EE, 0x00EC, 0x00C4, 0x00C5, 0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192, 0x00E1, 0x00ED, 0x00F3, 0x00FA,
    0x00F1, 0x00D1, 0x00AA, 0x00BA, 0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556, 0x2555, 0x2563, 0x2551, 0x2557,
    0x255D, 0x255C, 0x255B, 0x2510, 0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567, 0x2568, 0x2564, 0x2565, 0x2559,
    0x2558, 0x2552, 0x2553, 0x256B, 0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4, 0x03A6, 0x0398, 0x03A9, 0x03B4,
    0x221E, 0x03C6, 0x03B5, 0x2229, 0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,
};

// The OEM code page whose characters the table above holds.
constexpr unsigned IBM_PC_CODE_PAGE = 437;

// Unicode Path data: a version byte (1), the CRC-32 of the stored name, the UTF-8 name.
constexpr std::uint8_t UNICODE_PATH_VERSION = 1;
constexpr std::size_t UNICODE_PATH_HEADER = 5;

std::uint32_t crc32Of(const std::string& bytes) {
    return ~algorithm::Crc32::advance(
        0xFFFFFFFF, reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
}

std::uint32_t little32(std::string_view bytes) {
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < 4; ++i)
        value |= std::uint32_t{static_cast<unsigned char>(bytes[i])} << (8 * i);
    return value;
}

// The UTF-8 name of the first Unicode Path block, when the blocks up to it are well formed,
// it has version 1, its CRC-32 is that of the stored name (a writer that changed the name
// afterwards left it stale) and its name is UTF-8 and not empty.
bool unicodePath(const std::string& extraField, const std::string& stored, std::string& name) {
    const std::optional<std::string_view> data =
        format::zip::findExtraBlock(extraField, format::zip::EXTRA_UNICODE_PATH);
    if (!data || data->size() <= UNICODE_PATH_HEADER ||
        static_cast<std::uint8_t>((*data)[0]) != UNICODE_PATH_VERSION ||
        little32(data->substr(1, 4)) != crc32Of(stored))
        return false;
    name = std::string(data->substr(UNICODE_PATH_HEADER));
    return utf::isUtf8(name);
}

bool isAscii(const std::string& bytes) {
    for (const char c : bytes)
        if (static_cast<unsigned char>(c) >= 0x80) return false;
    return true;
}

// A name as the system's OEM code page reads it, as Windows' own tools read names without the
// UTF-8 mark; code page 437 where that is the system's page (our own table, the same on every
// build), or where the bytes are no text of the system's page.
std::string fromOemCodePage(const std::string& bytes) {
    if (isAscii(bytes)) return bytes;
    const unsigned page = io::systemtext::oemCodePage();
    std::string text;
    if (page != IBM_PC_CODE_PAGE && io::systemtext::fromCodePage(page, bytes, text) &&
        !text.empty())
        return text;
    return fromCodePage437(bytes);
}

}  // namespace

std::string fromCodePage437(const std::string& bytes) {
    std::string text;
    text.reserve(bytes.size());
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x80)
            text += c;
        else
            utf::encode(text, CODE_PAGE_437[byte - 0x80]);
    }
    return text;
}

std::string decodeName(const StoredName& stored) {
    if ((stored.flags & format::zip::FLAG_UTF8) != 0 && utf::isUtf8(stored.name))
        return stored.name;
    std::string fromField;
    if (unicodePath(stored.extraField, stored.name, fromField) ||
        unicodePath(stored.otherExtraField, stored.name, fromField))
        return fromField;
    if ((stored.host == HOST_UNIX || stored.host == HOST_MACOS) && utf::isUtf8(stored.name))
        return stored.name;
    // A UTF-8 mark over bytes that are no UTF-8 says nothing of the page they are in.
    if ((stored.flags & format::zip::FLAG_UTF8) != 0) return fromCodePage437(stored.name);
    return fromOemCodePage(stored.name);
}

}  // namespace entrynames
}  // namespace engine5
