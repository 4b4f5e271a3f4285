#pragma once
// UTF-8 and UTF-16 code units, converted both ways: the system's strings are UTF-8, the
// Windows calls take UTF-16. Shared by the path seam in io/ (the one place that converts for
// the calls), the POSIX stand-in (which takes UTF-16 and works on UTF-8 paths) and mksfx.
// Header only and templated on the 16-bit unit: wchar_t on Windows, char16_t elsewhere.
// Nothing here knows of paths, code pages or the calls themselves.

#include <cstddef>
#include <cstdint>
#include <string>

namespace utf {

// What a lossy conversion puts where the input holds no character.
constexpr std::uint32_t REPLACEMENT_CHARACTER = 0xFFFD;

// Reads the code point that starts at `at` and moves `at` past it. False, with `at` left
// alone, where the bytes are no UTF-8: a stray continuation byte, a sequence cut short, an
// overlong form, a surrogate half or a value beyond U+10FFFF.
inline bool decode(const std::string& text, std::size_t& at, std::uint32_t& codePoint) {
    const auto lead = static_cast<std::uint8_t>(text[at]);
    // Sequence length and the smallest value that needs it (shorter forms are overlong).
    std::size_t length = 1;
    std::uint32_t value = lead;
    std::uint32_t smallest = 0;
    if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4, value = lead & 0x07u, smallest = 0x10000;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3, value = lead & 0x0Fu, smallest = 0x800;
    } else if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2, value = lead & 0x1Fu, smallest = 0x80;
    } else if (lead >= 0x80) {
        return false;
    }
    if (text.size() - at < length) return false;
    for (std::size_t k = 1; k < length; ++k) {
        const auto next = static_cast<std::uint8_t>(text[at + k]);
        if ((next & 0xC0u) != 0x80u) return false;
        value = value << 6 | (next & 0x3Fu);
    }
    if (value < smallest || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return false;
    codePoint = value;
    at += length;
    return true;
}

inline bool isUtf8(const std::string& text) {
    std::uint32_t ignored = 0;
    for (std::size_t at = 0; at < text.size();)
        if (!decode(text, at, ignored)) return false;
    return true;
}

inline void encode(std::string& out, std::uint32_t value) {
    if (value < 0x80) {
        out.push_back(static_cast<char>(value));
    } else if (value < 0x800) {
        out.push_back(static_cast<char>(0xC0 | value >> 6));
        out.push_back(static_cast<char>(0x80 | (value & 0x3F)));
    } else if (value < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | value >> 12));
        out.push_back(static_cast<char>(0x80 | (value >> 6 & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (value & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | value >> 18));
        out.push_back(static_cast<char>(0x80 | (value >> 12 & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (value >> 6 & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (value & 0x3F)));
    }
}

// Code points beyond the first 65,536 take two units (a surrogate pair).
inline std::size_t unitsOf(std::uint32_t codePoint) {
    return codePoint >= 0x10000 ? 2 : 1;
}

template <typename Unit>
void appendUtf16(std::basic_string<Unit>& out, std::uint32_t value) {
    if (value >= 0x10000) {
        value -= 0x10000;
        out.push_back(static_cast<Unit>(0xD800 + (value >> 10)));
        out.push_back(static_cast<Unit>(0xDC00 + (value & 0x3FFu)));
    } else {
        out.push_back(static_cast<Unit>(value));
    }
}

// False, with `out` holding what came before, when the text is no UTF-8.
template <typename Unit>
bool toUtf16(const std::string& text, std::basic_string<Unit>& out) {
    out.clear();
    std::uint32_t value = 0;
    for (std::size_t at = 0; at < text.size();) {
        if (!decode(text, at, value)) return false;
        appendUtf16(out, value);
    }
    return true;
}

// For texts that are shown, never for names: each byte that starts no character becomes
// U+FFFD.
template <typename Unit>
std::basic_string<Unit> toUtf16Lossy(const std::string& text) {
    std::basic_string<Unit> out;
    std::uint32_t value = 0;
    for (std::size_t at = 0; at < text.size();) {
        if (decode(text, at, value)) {
            appendUtf16(out, value);
        } else {
            out.push_back(static_cast<Unit>(REPLACEMENT_CHARACTER));
            ++at;
        }
    }
    return out;
}

// An unpaired surrogate, which Windows names may hold, becomes U+FFFD.
template <typename Unit>
std::string fromUtf16(const Unit* units, std::size_t count) {
    std::string out;
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint32_t unit = static_cast<std::uint16_t>(units[i]);
        const std::uint32_t next = i + 1 < count ? static_cast<std::uint16_t>(units[i + 1]) : 0;
        if (unit >= 0xD800 && unit <= 0xDBFF && next >= 0xDC00 && next <= 0xDFFF) {
            encode(out, 0x10000 + ((unit - 0xD800) << 10) + (next - 0xDC00));
            ++i;
        } else if (unit >= 0xD800 && unit <= 0xDFFF) {
            encode(out, REPLACEMENT_CHARACTER);
        } else {
            encode(out, unit);
        }
    }
    return out;
}

// A NUL-terminated text; null gives the empty text.
template <typename Unit>
std::string fromTerminatedUtf16(const Unit* text) {
    if (text == nullptr) return std::string();
    std::size_t length = 0;
    while (text[length] != 0) ++length;
    return fromUtf16(text, length);
}

// The number of UTF-16 units the text converts to, counting a byte that starts no character
// as one unit (as the lossy conversion does).
inline std::size_t utf16Length(const std::string& text) {
    std::size_t units = 0;
    std::uint32_t value = 0;
    for (std::size_t at = 0; at < text.size();) {
        if (decode(text, at, value)) {
            units += unitsOf(value);
        } else {
            ++units;
            ++at;
        }
    }
    return units;
}

// The byte length of the longest start of the text that ends between two characters and
// converts to at most maxUnits UTF-16 units.
inline std::size_t prefixWithinUnits(const std::string& text, std::size_t maxUnits) {
    std::size_t units = 0;
    std::uint32_t value = 0;
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t next = at;
        const std::size_t taken = decode(text, next, value) ? unitsOf(value) : (++next, 1);
        if (units + taken > maxUnits) break;
        units += taken;
        at = next;
    }
    return at;
}

}  // namespace utf
