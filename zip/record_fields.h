#pragma once
// Pieces shared by the three ZIP header records: the four signature bytes, the byte strings
// of the variable parts and the 16-bit length fields that the writers refuse to overflow;
// and the run of fixed fields that the local and the central header have in common.

#include <array>
#include <cstdint>
#include <string>

#include "stream/little_endian_input.h"
#include "stream/little_endian_output.h"
#include "values/value.h"
#include "zip/zip_format.h"

namespace format {
namespace zip {

// The largest length a 16-bit length field can state.
constexpr std::uint32_t MAX_FIELD_LENGTH = 0xFFFF;

// Reads four signature bytes with one block read. With check on, a first byte other than
// 'P' throws format::Exception with the record's message.
void readSignature(stream::LittleEndianInput& input, Signature& signature, bool check,
                   const char* badSignatureMessage);

// Replaces the held string by exactly length bytes read one by one.
void readString(stream::LittleEndianInput& input, engine5::Value<std::string>& field,
                std::uint16_t length);

// Writes the 16-bit length of text, or throws format::Exception with tooLongMessage when the
// text is longer than a 16-bit field can say.
void writeLength(stream::LittleEndianOutput& output, const std::string& text,
                 const char* tooLongMessage);

void writeBytes(stream::LittleEndianOutput& output, const Signature& signature);
void writeBytes(stream::LittleEndianOutput& output, const std::string& text);

// The run of fields that the local and the central header store alike, from the version
// needed to extract through the uncompressed size. The lengths after it are each record's own.
template <typename Header>
void readSharedFields(stream::LittleEndianInput& input, Header& header) {
    header.versionNeeded.set(input.read16());
    header.flags.set(input.read16());
    header.method.set(input.read16());
    header.modTime.set(input.read16());
    header.modDate.set(input.read16());
    header.crc32.set(input.read32());
    header.compressedSize.set(input.read32());
    header.uncompressedSize.set(input.read32());
}

template <typename Header>
void writeSharedFields(stream::LittleEndianOutput& output, const Header& header) {
    output.write16(header.versionNeeded.read());
    output.write16(header.flags.read());
    output.write16(header.method.read());
    output.write16(header.modTime.read());
    output.write16(header.modDate.read());
    output.write32(header.crc32.read());
    output.write32(header.compressedSize.read());
    output.write32(header.uncompressedSize.read());
}

}  // namespace zip
}  // namespace format
