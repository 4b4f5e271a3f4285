#pragma once
// Texts the user gives mksfx (UTF-8, as a Linux shell or a UTF-8 console hands them over) in
// the UTF-16 form that dialog templates and version resources store.

#include <stdexcept>
#include <string>

namespace builder {

// Throws std::invalid_argument for bytes that are not UTF-8 (overlong forms, surrogates and
// values beyond U+10FFFF included).
std::u16string utf16FromUtf8(const std::string& text);
bool isUtf8(const std::string& text);

// For messages and tests: the UTF-8 form of UTF-16 text (unpaired surrogates become U+FFFD).
std::string utf8FromUtf16(const std::u16string& text);

}  // namespace builder
