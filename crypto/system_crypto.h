#pragma once
// The system's cryptography, behind the few calls WinZip AES needs: the AES block function
// (ECB, which the counter mode runs over its counter blocks), HMAC-SHA1, PBKDF2-HMAC-SHA1 and
// random bytes. On Windows these are the system's CNG (bcrypt.dll, loaded at run time from
// the system folder); elsewhere the host's libcrypto. No cipher is implemented here.
// A failure of the system's calls (bcrypt.dll missing, a key refused) throws a
// corvalt5::exception::UnsupportedMethod.

#include <cstdint>
#include <memory>
#include <string>

namespace crypto {

// AES with one key of 16, 24 or 32 bytes, encrypting whole 16-byte blocks independently.
class AesBlocks {
public:
    static constexpr std::uint32_t BLOCK_SIZE = 16;

    AesBlocks(const std::uint8_t* key, std::uint32_t keySize);
    ~AesBlocks();
    AesBlocks(const AesBlocks&) = delete;
    AesBlocks& operator=(const AesBlocks&) = delete;

    // Encrypts size bytes (a multiple of BLOCK_SIZE) of input into output; they may be the
    // same buffer.
    void encrypt(const std::uint8_t* input, std::uint8_t* output, std::uint32_t size);

    struct State;

private:
    std::unique_ptr<State> state_;
};

// HMAC-SHA1 over the bytes given to update(), keyed once.
class HmacSha1 {
public:
    static constexpr std::uint32_t DIGEST_SIZE = 20;

    HmacSha1(const std::uint8_t* key, std::uint32_t keySize);
    ~HmacSha1();
    HmacSha1(const HmacSha1&) = delete;
    HmacSha1& operator=(const HmacSha1&) = delete;

    void update(const std::uint8_t* bytes, std::uint32_t count);
    // The code of everything updated so far; the object is spent afterwards.
    void finish(std::uint8_t (&digest)[DIGEST_SIZE]);

    struct State;

private:
    std::unique_ptr<State> state_;
};

// PBKDF2 with HMAC-SHA1 as its pseudo-random function: outputSize bytes of key material.
void pbkdf2HmacSha1(const std::string& password, const std::uint8_t* salt, std::uint32_t saltSize,
                    std::uint32_t iterations, std::uint8_t* output, std::uint32_t outputSize);

// Fills output with bytes from the system's random source (for salts).
void randomBytes(std::uint8_t* output, std::uint32_t size);

}  // namespace crypto
