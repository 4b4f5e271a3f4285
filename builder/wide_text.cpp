// See wide_text.h. Written out by hand: <codecvt> is deprecated and the stand-in has no
// MultiByteToWideChar.
#include "builder/wide_text.h"

#include <cstdint>

namespace builder {

std::u16string utf16FromUtf8(const std::string& text) {
    std::u16string wide;
    for (size_t i = 0; i < text.size();) {
        const auto lead = static_cast<uint8_t>(text[i]);
        // Sequence length and the smallest value that needs it (shorter forms are overlong).
        size_t length = 1;
        uint32_t value = lead;
        uint32_t smallest = 0;
        if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4, value = lead & 0x07u, smallest = 0x10000;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3, value = lead & 0x0Fu, smallest = 0x800;
        } else if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2, value = lead & 0x1Fu, smallest = 0x80;
        } else if (lead >= 0x80) {
            throw std::invalid_argument("not UTF-8");
        }
        if (text.size() - i < length) throw std::invalid_argument("not UTF-8");
        for (size_t k = 1; k < length; ++k) {
            const auto next = static_cast<uint8_t>(text[i + k]);
            if ((next & 0xC0u) != 0x80u) throw std::invalid_argument("not UTF-8");
            value = value << 6 | (next & 0x3Fu);
        }
        if (value < smallest || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF))
            throw std::invalid_argument("not UTF-8");
        if (value >= 0x10000) {
            value -= 0x10000;
            wide.push_back(static_cast<char16_t>(0xD800 + (value >> 10)));
            wide.push_back(static_cast<char16_t>(0xDC00 + (value & 0x3FFu)));
        } else {
            wide.push_back(static_cast<char16_t>(value));
        }
        i += length;
    }
    return wide;
}

bool isUtf8(const std::string& text) {
    try {
        utf16FromUtf8(text);
        return true;
    } catch (const std::invalid_argument&) {
        return false;
    }
}

std::string utf8FromUtf16(const std::u16string& text) {
    std::string narrow;
    auto put = [&](uint32_t value) {
        if (value < 0x80) {
            narrow.push_back(static_cast<char>(value));
        } else if (value < 0x800) {
            narrow.push_back(static_cast<char>(0xC0 | value >> 6));
            narrow.push_back(static_cast<char>(0x80 | (value & 0x3F)));
        } else if (value < 0x10000) {
            narrow.push_back(static_cast<char>(0xE0 | value >> 12));
            narrow.push_back(static_cast<char>(0x80 | (value >> 6 & 0x3F)));
            narrow.push_back(static_cast<char>(0x80 | (value & 0x3F)));
        } else {
            narrow.push_back(static_cast<char>(0xF0 | value >> 18));
            narrow.push_back(static_cast<char>(0x80 | (value >> 12 & 0x3F)));
            narrow.push_back(static_cast<char>(0x80 | (value >> 6 & 0x3F)));
            narrow.push_back(static_cast<char>(0x80 | (value & 0x3F)));
        }
    };
    for (size_t i = 0; i < text.size(); ++i) {
        const char16_t unit = text[i];
        if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
            text[i + 1] <= 0xDFFF) {
            put(0x10000 + ((uint32_t{unit} - 0xD800) << 10) + (uint32_t{text[i + 1]} - 0xDC00));
            ++i;
        } else if (unit >= 0xD800 && unit <= 0xDFFF) {
            put('?');
        } else {
            put(unit);
        }
    }
    return narrow;
}

}  // namespace builder
