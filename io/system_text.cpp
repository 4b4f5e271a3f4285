// Conversions between the system's UTF-8 and the calls' UTF-16 (see system_text.h).
#include "io/system_text.h"

#include <climits>

#include "platform/utf.h"

namespace io {
namespace systemtext {

bool toWide(const std::string& text, WideString& wide) {
    return utf::toUtf16(text, wide);
}

WideString toWideForDisplay(const std::string& text) {
    return utf::toUtf16Lossy<WCHAR>(text);
}

std::string fromWide(const WCHAR* text, std::size_t length) {
    return utf::fromUtf16(text, length);
}

std::size_t wideLength(const std::string& text) {
    return utf::utf16Length(text);
}

// The limit counts UTF-16 units while substr() counts bytes, so prefixWithinUnits() translates one
// into the other. With 2 units, an "a" followed by U+1F600, which takes two units, gives "a".
std::string withinWideLength(const std::string& text, std::size_t units) {
    return text.substr(0, utf::prefixWithinUnits(text, units));
}

unsigned oemCodePage() {
    return GetOEMCP();
}

bool fromCodePage(unsigned page, const std::string& bytes, std::string& text) {
    text.clear();
    if (bytes.empty()) return true;
    if (bytes.size() > static_cast<std::size_t>(INT_MAX)) return false;
    const int length = static_cast<int>(bytes.size());
    // Strict: a sequence the page does not define fails instead of becoming the page's
    // default character, which would make many different names one.
    const int units =
        MultiByteToWideChar(page, MB_ERR_INVALID_CHARS, bytes.data(), length, nullptr, 0);
    if (units <= 0) return false;
    WideString wide(static_cast<std::size_t>(units), WCHAR{0});
    if (MultiByteToWideChar(page, MB_ERR_INVALID_CHARS, bytes.data(), length, &wide[0], units) !=
        units)
        return false;
    text = fromWide(wide.data(), wide.size());
    return true;
}

WideString upperCase(const std::string& text) {
    WideString wide = toWideForDisplay(text);
    if (!wide.empty()) CharUpperBuffW(&wide[0], static_cast<DWORD>(wide.size()));
    return wide;
}

std::string decimalText(std::uint32_t value) {
    std::string digits;
    // The body runs before the test, so 0 still yields "0".
    do {
        // The remainder gives the lowest digit first, hence the insertion in front: 1005 grows as
        // 5, 05, 005, 1005.
        digits.insert(digits.begin(), static_cast<char>('0' + value % 10));
        value /= 10;
    } while (value != 0);
    return digits;
}

}  // namespace systemtext
}  // namespace io
