// See wide_text.h. The conversions are the system's own (platform/utf.h); here they throw.
#include "builder/wide_text.h"

#include "platform/utf.h"

namespace builder {

std::u16string utf16FromUtf8(const std::string& text) {
    std::u16string wide;
    if (!utf::toUtf16(text, wide)) throw std::invalid_argument("not UTF-8");
    return wide;
}

bool isUtf8(const std::string& text) {
    return utf::isUtf8(text);
}

std::string utf8FromUtf16(const std::u16string& text) {
    return utf::fromUtf16(text.data(), text.size());
}

}  // namespace builder
