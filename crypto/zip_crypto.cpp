// The traditional PKWARE decipher.
#include "crypto/zip_crypto.h"

#include "codecs/crc32.h"

namespace crypto {

namespace {

// The one-lookup table of ZIP's CRC-32, which the key schedule steps with.
const std::array<std::uint32_t, 256>& crcTable() {
    static const algorithm::Crc32 crc(0);
    return crc.table();
}

}  // namespace

ZipCryptoDecipher::ZipCryptoDecipher(const std::string& password)
    : crcTable_(&crcTable()), keys_{0x12345678, 0x23456789, 0x34567890} {
    for (const char character : password) update(static_cast<std::uint8_t>(character));
}

bool ZipCryptoDecipher::acceptsHeader(std::uint8_t (&header)[HEADER_SIZE], std::uint8_t checkByte) {
    decrypt(header, HEADER_SIZE);
    return header[HEADER_SIZE - 1] == checkByte;
}

}  // namespace crypto
