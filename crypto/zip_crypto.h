#pragma once
// The traditional PKWARE encryption of ZIP entries, for reading only (this system never
// writes it). Three 32-bit keys start at fixed values and take in the password's bytes; every
// plain byte then moves them on, through the CRC-32 table and a multiply. The data begins
// with a 12-byte header, encrypted as the rest: its last byte is the check byte, the high
// byte of the entry's CRC-32, or of its MS-DOS time when the sizes and CRC-32 follow the data.

#include <array>
#include <cstdint>
#include <string>

namespace crypto {

class ZipCryptoDecipher {
public:
    static constexpr std::uint32_t HEADER_SIZE = 12;

    explicit ZipCryptoDecipher(const std::string& password);

    // Deciphers the header (in place) and answers whether its check byte is checkByte.
    bool acceptsHeader(std::uint8_t (&header)[HEADER_SIZE], std::uint8_t checkByte);
    // Deciphers count bytes in place.
    void decrypt(std::uint8_t* bytes, std::uint32_t count) {
        for (std::uint32_t index = 0; index < count; ++index) bytes[index] = decrypt(bytes[index]);
    }
    std::uint8_t decrypt(std::uint8_t cipher) {
        const std::uint32_t temporary = (keys_[2] & 0xFFFF) | 2;
        const auto plain =
            static_cast<std::uint8_t>(cipher ^ ((temporary * (temporary ^ 1)) >> 8 & 0xFF));
        update(plain);
        return plain;
    }

private:
    void update(std::uint8_t plain) {
        keys_[0] = crc32Step(keys_[0], plain);
        keys_[1] = (keys_[1] + (keys_[0] & 0xFF)) * 134775813 + 1;
        keys_[2] = crc32Step(keys_[2], static_cast<std::uint8_t>(keys_[1] >> 24));
    }
    std::uint32_t crc32Step(std::uint32_t crc, std::uint8_t byte) const {
        return (crc >> 8) ^ (*crcTable_)[(crc ^ byte) & 0xFF];
    }

    // ZIP's CRC-32 table, one lookup a byte.
    const std::array<std::uint32_t, 256>* crcTable_;
    std::uint32_t keys_[3];
};

}  // namespace crypto
