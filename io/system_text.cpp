// Conversions between the system's UTF-8 and the calls' UTF-16 (see system_text.h).
#include "io/system_text.h"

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

std::string withinWideLength(const std::string& text, std::size_t units) {
    return text.substr(0, utf::prefixWithinUnits(text, units));
}

WideString upperCase(const std::string& text) {
    WideString wide = toWideForDisplay(text);
    if (!wide.empty()) CharUpperBuffW(&wide[0], static_cast<DWORD>(wide.size()));
    return wide;
}

std::string decimalText(std::uint32_t value) {
    std::string digits;
    do {
        digits.insert(digits.begin(), static_cast<char>('0' + value % 10));
        value /= 10;
    } while (value != 0);
    return digits;
}

}  // namespace systemtext
}  // namespace io
