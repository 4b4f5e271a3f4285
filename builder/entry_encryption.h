#pragma once
// The encryption mksfx gives a folder's files when it has a password: WinZip AES-256 in its
// AE-2 form (the CRC-32 left out, the authentication code the only check), over the system's
// cryptography. Each entry gets a salt of its own from the system's random source. Names,
// sizes and times stay readable: only the data is encrypted.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "crypto/winzip_aes.h"

namespace builder {

class AesEntryEncryption {
public:
    // AES-256.
    static constexpr std::uint8_t STRENGTH = 3;
    // What the encryption adds to an entry's data: salt, verifier and code.
    static constexpr std::uint32_t OVERHEAD = crypto::winZipAesSaltSize(STRENGTH) +
                                              crypto::WINZIP_AES_VERIFIER_SIZE +
                                              crypto::WINZIP_AES_CODE_SIZE;

    explicit AesEntryEncryption(const std::string& password);

    // The salt and the password verifier, which precede the data.
    const std::string& header() const { return header_; }
    // Starts the data over (after the writer took back what it wrote): the same keys, the
    // counter from 1 and a fresh code.
    void restart();
    // The count bytes of data encrypted, in a buffer of the object's valid until the next call.
    const char* encrypt(const char* data, std::size_t count);
    // The authentication code of the data encrypted since the start, which follows the data.
    std::string code();

    // The extra block (0x9901, with its id and size) naming `method` as the data's own.
    static std::string extraField(std::uint16_t method);

private:
    crypto::WinZipAesKeys keys_;
    std::string header_;
    std::optional<crypto::WinZipAesCtr> cipher_;
    std::optional<crypto::HmacSha1> authentication_;
    std::string buffer_;
};

}  // namespace builder
