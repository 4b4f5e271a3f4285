// Shared reading and writing steps of the ZIP header records.
#include "zip/record_fields.h"

#include "errors/format_exception.h"
#include "stream/input.h"

namespace format {
namespace zip {

void readSignature(stream::LittleEndianInput& input, Signature& signature, bool check,
                   const char* badSignatureMessage) {
    input.read(signature.data(), static_cast<std::uint32_t>(signature.size()));
    // Only the first byte is tested here; a wrong later byte is for isValid() to report, so
    // the reader can tell "no record here" from "some other ZIP record here".
    if (check && signature[0] != 0x50)
        generic::raise<format::Exception>(badSignatureMessage, format::Exception::KIND);
}

void readString(stream::LittleEndianInput& input, engine5::Value<std::string>& field,
                std::uint16_t length) {
    // Block reads rather than a call per byte. An input that ends early leaves the rest as
    // byte reads would: each missing byte read as the end marker's low byte, 0xFF.
    std::string& text = field.readForChange();
    text.assign(length, '\xFF');
    stream::readFully(input, &text[0], length);
}

void writeLength(stream::LittleEndianOutput& output, const std::string& text,
                 const char* tooLongMessage) {
    if (text.size() > MAX_FIELD_LENGTH)
        generic::raise<format::Exception>(tooLongMessage, format::Exception::KIND);
    output.write16(static_cast<std::uint16_t>(text.size()));
}

void writeBytes(stream::LittleEndianOutput& output, const Signature& signature) {
    output.write(signature.data(), static_cast<std::uint32_t>(signature.size()));
}

void writeBytes(stream::LittleEndianOutput& output, const std::string& text) {
    if (!text.empty()) output.write(text.data(), static_cast<std::uint32_t>(text.size()));
}

}  // namespace zip
}  // namespace format
