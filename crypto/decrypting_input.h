#pragma once
// The decrypting filters that stand between an entry's encrypted data and its decoder, which
// never knows. Each reads its inner input (the encrypted data alone, already past the salt
// and verifier or the 12-byte header) in blocks of its own and hands out plain bytes.

#include <cstdint>

#include "crypto/winzip_aes.h"
#include "crypto/zip_crypto.h"
#include "stream/input_filter.h"

namespace crypto {

// The base of both: a block of deciphered bytes and its refill.
class DecryptingInput : public stream::InputFilter {
public:
    using stream::InputFilter::read;
    int read() override {
        if (next_ == end_ && !refill()) return stream::END_OF_STREAM;
        ++position_;
        return block_[next_++];
    }
    std::uint32_t read(void* buffer, std::uint32_t count) override;
    std::uint64_t skip(std::uint64_t count) override { return Input::skip(count); }
    std::uint64_t copy(stream::Output& output, std::uint64_t count) override {
        return Input::copy(output, count);
    }
    std::uint64_t tell() override { return position_; }

protected:
    explicit DecryptingInput(stream::Input& inner) : InputFilter(inner) {}
    // Deciphers count bytes just read from the inner input, in place.
    virtual void decipher(std::uint8_t* bytes, std::uint32_t count) = 0;
    // Reads the next block; false at the inner input's end.
    bool refill();

private:
    static constexpr std::uint32_t BLOCK_SIZE = 4096;

    std::uint8_t block_[BLOCK_SIZE];
    std::uint32_t next_ = 0;
    std::uint32_t end_ = 0;
    std::uint64_t position_ = 0;
};

// WinZip AES: deciphers and runs every encrypted byte through the authentication code.
class WinZipAesInput final : public DecryptingInput {
public:
    WinZipAesInput(stream::Input& inner, const WinZipAesKeys& keys);

    // Runs the encrypted bytes the decoder left unread through the code too, then answers
    // whether the code is the one stored next in `trailer` (WINZIP_AES_CODE_SIZE bytes,
    // which follow the encrypted data).
    bool authenticates(stream::Input& trailer);

protected:
    void decipher(std::uint8_t* bytes, std::uint32_t count) override;

private:
    WinZipAesCtr cipher_;
    HmacSha1 code_;
};

// ZipCrypto: the decipher as it stands after the 12-byte header.
class ZipCryptoInput final : public DecryptingInput {
public:
    ZipCryptoInput(stream::Input& inner, const ZipCryptoDecipher& decipher)
        : DecryptingInput(inner), decipher_(decipher) {}

protected:
    void decipher(std::uint8_t* bytes, std::uint32_t count) override {
        decipher_.decrypt(bytes, count);
    }

private:
    ZipCryptoDecipher decipher_;
};

}  // namespace crypto
