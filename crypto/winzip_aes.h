#pragma once
// WinZip's AES encryption of a ZIP entry. The entry's data is: a salt (8, 12 or 16 bytes for
// AES-128, -192, -256), a 2-byte password verifier, the encrypted data, and a 10-byte
// authentication code (the first 10 bytes of HMAC-SHA1 over the encrypted data). PBKDF2 with
// HMAC-SHA1 and 1000 iterations turns password and salt into the encryption key, the HMAC key
// (each as long as the AES key) and the verifier. The cipher is AES in counter mode with a
// 16-byte little-endian counter that starts at 1. Its extra block (0x9901) names the vendor
// version (AE-1 keeps the CRC-32, AE-2 sets it to 0), the strength and the method that
// compressed the data.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "crypto/system_crypto.h"

namespace crypto {

constexpr std::uint32_t WINZIP_AES_ITERATIONS = 1000;
constexpr std::uint32_t WINZIP_AES_VERIFIER_SIZE = 2;
constexpr std::uint32_t WINZIP_AES_CODE_SIZE = 10;
constexpr std::uint16_t WINZIP_AES_VENDOR_AE1 = 1;
constexpr std::uint16_t WINZIP_AES_VENDOR_AE2 = 2;
// The extra block's data size: vendor version, "AE", strength, method.
constexpr std::uint32_t WINZIP_AES_EXTRA_SIZE = 7;

// Strength 1, 2, 3: AES-128, -192, -256.
constexpr std::uint32_t winZipAesKeySize(std::uint8_t strength) {
    return 8 + 8 * std::uint32_t{strength};
}
constexpr std::uint32_t winZipAesSaltSize(std::uint8_t strength) {
    return 4 + 4 * std::uint32_t{strength};
}

// What the 0x9901 block says.
struct WinZipAesExtra {
    std::uint16_t vendorVersion = 0;
    std::uint8_t strength = 0;
    std::uint16_t method = 0;

    // The bytes of the encryption around the data: salt, verifier and code.
    std::uint32_t overhead() const {
        return winZipAesSaltSize(strength) + WINZIP_AES_VERIFIER_SIZE + WINZIP_AES_CODE_SIZE;
    }
};

// The block's data read; none when it is not a block of AE-1 or AE-2 with strength 1 to 3.
std::optional<WinZipAesExtra> readWinZipAesExtra(std::string_view data);
// The block's data as a writer stores it.
std::string winZipAesExtraData(const WinZipAesExtra& extra);

struct WinZipAesKeys {
    std::vector<std::uint8_t> encryption;
    std::vector<std::uint8_t> authentication;
    std::uint8_t verifier[WINZIP_AES_VERIFIER_SIZE] = {};
};

// The keys of password and salt (winZipAesSaltSize(strength) bytes).
WinZipAesKeys deriveWinZipAesKeys(const std::string& password, std::uint8_t strength,
                                  const std::uint8_t* salt);

// AES in WinZip's counter mode: one object for encrypting and decrypting (the same
// operation), over a stream of any length cut into pieces of any size.
class WinZipAesCtr {
public:
    explicit WinZipAesCtr(const std::vector<std::uint8_t>& key);

    // XORs count bytes with the key stream, in place.
    void apply(std::uint8_t* bytes, std::uint32_t count);

private:
    // Key stream made ahead by one call to the block cipher: counter blocks in a row.
    static constexpr std::uint32_t STREAM_BLOCKS = 256;
    static constexpr std::uint32_t STREAM_SIZE = STREAM_BLOCKS * AesBlocks::BLOCK_SIZE;

    void refill();

    AesBlocks blocks_;
    // The counter of the next block, a little-endian 128-bit number.
    std::uint8_t counter_[AesBlocks::BLOCK_SIZE] = {1};
    std::uint8_t stream_[STREAM_SIZE];
    std::uint32_t used_ = STREAM_SIZE;
};

}  // namespace crypto
