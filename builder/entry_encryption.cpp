// WinZip AES-256 (AE-2) for the entries mksfx writes.
#include "builder/entry_encryption.h"

#include <algorithm>
#include <cstring>

#include "crypto/system_crypto.h"
#include "zip/zip_format.h"

namespace builder {

// Encrypts an entry's data so that it can be written as header, ciphertext and closing code.
// Construction draws a random salt, derives the keys from the password and that salt, and lets
// restart() set up the cipher and the HMAC, which encrypt() then advances together piece by piece.
// code() finishes the HMAC, so it comes after the last piece, and another pass needs restart()
// first.
AesEntryEncryption::AesEntryEncryption(const std::string& password) {
    std::uint8_t salt[crypto::winZipAesSaltSize(STRENGTH)];
    crypto::randomBytes(salt, sizeof(salt));
    keys_ = crypto::deriveWinZipAesKeys(password, STRENGTH, salt);
    header_.assign(reinterpret_cast<const char*>(salt), sizeof(salt));
    header_.append(reinterpret_cast<const char*>(keys_.verifier), sizeof(keys_.verifier));
    restart();
}

// The counter and the running hash cannot be rewound, so both objects are rebuilt from the kept
// keys; header_ stays valid because the salt does not change.
void AesEntryEncryption::restart() {
    cipher_.reset();
    cipher_.emplace(keys_.encryption);
    authentication_.reset();
    authentication_.emplace(keys_.authentication.data(),
                            static_cast<std::uint32_t>(keys_.authentication.size()));
}

const char* AesEntryEncryption::encrypt(const char* data, std::size_t count) {
    buffer_.assign(data, count);
    auto* bytes = reinterpret_cast<std::uint8_t*>(&buffer_[0]);
    cipher_->apply(bytes, static_cast<std::uint32_t>(count));
    // The code covers the encrypted bytes.
    authentication_->update(bytes, static_cast<std::uint32_t>(count));
    return buffer_.data();
}

std::string AesEntryEncryption::code() {
    std::uint8_t digest[crypto::HmacSha1::DIGEST_SIZE];
    authentication_->finish(digest);
    // The format stores a shortened code: the first 10 of HMAC-SHA1's 20 bytes.
    return std::string(reinterpret_cast<const char*>(digest), crypto::WINZIP_AES_CODE_SIZE);
}

std::string AesEntryEncryption::extraField(std::uint16_t method) {
    crypto::WinZipAesExtra extra;
    extra.vendorVersion = crypto::WINZIP_AES_VENDOR_AE2;
    extra.strength = STRENGTH;
    extra.method = method;
    const std::string data = crypto::winZipAesExtraData(extra);
    // Id and size are little-endian, so 0x9901 becomes the bytes 01 99. The size's high byte is
    // fixed at 0, which holds while data is shorter than 256 bytes.
    const char head[4] = {static_cast<char>(format::zip::EXTRA_WINZIP_AES & 0xFF),
                          static_cast<char>(format::zip::EXTRA_WINZIP_AES >> 8),
                          static_cast<char>(data.size()), 0};
    return std::string(head, sizeof(head)) + data;
}

}  // namespace builder
