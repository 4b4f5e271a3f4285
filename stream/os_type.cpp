// format::data::OSType: four characters in and out of one 32-bit code.
#include "stream/os_type.h"

#include "errors/format_exception.h"

namespace format {
namespace data {

namespace {

// Text and stream input both go through setFromText(), which shifts each character in from the
// right, so the first ends in the top byte. write() sends the top byte first and so restores the
// original order.
const char* const TOO_SHORT =
    "format::data::OSType::read() cannot read from a stream with fewer than four characters";

constexpr int CHARACTERS = 4;
constexpr unsigned char PADDING = ' ';

}  // namespace

OSType::OSType(const char* text) {
    setFromText(text);
}

void OSType::setFromText(const char* text) {
    std::uint32_t code = 0;
    int taken = 0;
    // The count carries on into the padding loop: "AB" gives 0x4142 here and 0x41422020 after two
    // spaces.
    for (; taken < CHARACTERS && text[taken] != '\0'; ++taken)
        code = (code << 8) | static_cast<unsigned char>(text[taken]);
    for (; taken < CHARACTERS; ++taken) code = (code << 8) | PADDING;
    code_ = code;
}

void OSType::read(stream::Input& input, bool) {
    char text[CHARACTERS + 1] = {};
    // Throwing before setFromText() keeps the previous code when the input is short.
    if (input.read(text, CHARACTERS) < CHARACTERS)
        generic::raise<Exception>(TOO_SHORT, Exception::KIND);
    setFromText(text);
}

void OSType::write(stream::Output& output) {
    for (int shift = 24; shift >= 0; shift -= 8)
        output.write(static_cast<std::uint8_t>(code_ >> shift));
}

}  // namespace data
}  // namespace format
