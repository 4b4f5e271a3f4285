// The system's cryptography against published test vectors, and WinZip's counter mode against
// key stream blocks computed with the openssl command (AES-128-ECB of the counter values).

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "crypto/system_crypto.h"
#include "crypto/winzip_aes.h"
#include "errors/generic_exception.h"

namespace {

// Reads two hex digits per byte, high digit first, so "69c4" gives 0x69, 0xc4. An empty string
// gives no bytes, and a character that std::stoi can't read as a number makes it throw.
std::vector<std::uint8_t> bytesOf(const std::string& hex) {
    std::vector<std::uint8_t> bytes;
    // Testing at + 1 keeps substr on whole pairs; a lone last digit is dropped.
    for (std::size_t at = 0; at + 1 < hex.size(); at += 2)
        bytes.push_back(static_cast<std::uint8_t>(std::stoi(hex.substr(at, 2), nullptr, 16)));
    return bytes;
}

// Writes lower case, which the expected strings must use too, since the tests compare text.
// Comparing text also makes a failure print both values readably.
std::string hexOf(const std::uint8_t* bytes, std::size_t count) {
    static const char digits[] = "0123456789abcdef";
    std::string hex;
    for (std::size_t index = 0; index < count; ++index) {
        // The high nibble goes first: 0x4b gives 4, then 11, which is 'b'.
        hex += digits[bytes[index] >> 4];
        hex += digits[bytes[index] & 15];
    }
    return hex;
}

// All three are hex. The key's length picks the AES variant: 32, 48 or 64 digits are 16, 24 or 32
// bytes.
struct AesCase {
    const char* key;
    const char* plain;
    const char* cipher;
};

// FIPS-197, appendix C.
const AesCase AES_CASES[] = {
    {"000102030405060708090a0b0c0d0e0f", "00112233445566778899aabbccddeeff",
     "69c4e0d86a7b0430d8cdb78070b4c55a"},
    {"000102030405060708090a0b0c0d0e0f1011121314151617", "00112233445566778899aabbccddeeff",
     "dda97ca4864cdfe06eaf70a0ec0d7191"},
    {"000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f",
     "00112233445566778899aabbccddeeff", "8ea2b7ca516745bfeafc49904b496089"},
};

TEST(SystemCrypto, AesBlocksEncryptAsPublished) {
    for (const AesCase& test : AES_CASES) {
        const std::vector<std::uint8_t> key = bytesOf(test.key);
        // Two blocks in one call, each encrypted on its own.
        std::vector<std::uint8_t> blocks = bytesOf(std::string(test.plain) + test.plain);
        crypto::AesBlocks aes(key.data(), static_cast<std::uint32_t>(key.size()));
        // Source and destination are the same buffer, so this also requires encryption in place.
        // The size is in bytes, 32 here, not in blocks.
        aes.encrypt(blocks.data(), blocks.data(), static_cast<std::uint32_t>(blocks.size()));
        // Equal plain blocks must give equal cipher blocks; a mode that chained them would change
        // the second.
        EXPECT_EQ(hexOf(blocks.data(), blocks.size()), std::string(test.cipher) + test.cipher)
            << test.key;
    }
}

// 20 bytes lies between the AES key sizes 16 and 24. The constructor itself must throw, as nothing
// is encrypted here.
TEST(SystemCrypto, AesRefusesAKeyOfAnotherSize) {
    const std::uint8_t key[20] = {};
    EXPECT_THROW(crypto::AesBlocks(key, sizeof(key)), generic::exception);
}

TEST(SystemCrypto, HmacSha1AsPublished) {
    // RFC 2202, test cases 2 and 6 (a key longer than a block), the data fed in two pieces.
    struct Case {
        // The 80-byte key exceeds SHA-1's 64-byte block, so HMAC hashes it down before use.
        std::string key;
        std::string data;
        const char* digest;
    } cases[] = {
        {"Jefe", "what do ya want for nothing?", "effcdf6ae5eb2fa2d27416d5f184df9c259a7c79"},
        {std::string(80, '\xaa'), "Test Using Larger Than Block-Size Key - Hash Key First",
         "aa4ae5e15272d00e95705637ce8a3b55ed402112"},
    };
    for (const Case& test : cases) {
        crypto::HmacSha1 hmac(reinterpret_cast<const std::uint8_t*>(test.key.data()),
                              static_cast<std::uint32_t>(test.key.size()));
        const auto* data = reinterpret_cast<const std::uint8_t*>(test.data.data());
        hmac.update(data, 5);
        // The second piece starts where the first ended: 28 bytes are fed as 5 and 23. A case with
        // fewer than 5 bytes of data would make this subtraction wrap.
        hmac.update(data + 5, static_cast<std::uint32_t>(test.data.size() - 5));
        std::uint8_t digest[crypto::HmacSha1::DIGEST_SIZE];
        hmac.finish(digest);
        EXPECT_EQ(hexOf(digest, sizeof(digest)), test.digest);
    }
}

TEST(SystemCrypto, Pbkdf2HmacSha1AsPublished) {
    // RFC 6070.
    struct Case {
        std::string password;
        std::string salt;
        std::uint32_t iterations;
        // Bytes to derive, half the digits in key. SHA-1 yields 20 bytes at a time, so the case of
        // 25 needs a second block and keeps only 5 bytes of it.
        std::uint32_t size;
        const char* key;
    } cases[] = {
        {"password", "salt", 1, 20, "0c0420aeb2698345cf5eac70bf2d83c965ad8ee6"},
        {"password", "salt", 2, 20, "ea600e44311f192490414fa62d3027f05da0c066"},
        {"password", "salt", 4096, 20, "4b26e5f19ecd8cad1b1bff6b7839d8b12183b633"},
        {"passwordPASSWORDpassword", "saltSALTsaltSALTsaltSALTsaltSALTsalt", 4096, 25,
         "3d2eec4fe41c849b80c8d83662c0e44a8b291a964cf2f07038"},
    };
    for (const Case& test : cases) {
        std::vector<std::uint8_t> key(test.size);
        crypto::pbkdf2HmacSha1(
            test.password, reinterpret_cast<const std::uint8_t*>(test.salt.data()),
            static_cast<std::uint32_t>(test.salt.size()), test.iterations, key.data(), test.size);
        EXPECT_EQ(hexOf(key.data(), key.size()), test.key);
    }
}

// Both buffers start as zeros, so a generator that wrote nothing would leave them equal and fail.
// Two random 16-byte values match by chance once in 2^128.
TEST(SystemCrypto, RandomBytesDiffer) {
    std::uint8_t first[16] = {};
    std::uint8_t second[16] = {};
    crypto::randomBytes(first, sizeof(first));
    crypto::randomBytes(second, sizeof(second));
    EXPECT_NE(hexOf(first, 16), hexOf(second, 16));
}

TEST(WinZipAesCtr, KeyStreamCountsLittleEndianFromOne) {
    const std::vector<std::uint8_t> key = bytesOf("000102030405060708090a0b0c0d0e0f");
    // AES-128 of the counters 1, 2, 256 and 257 (blocks 0, 1, 255 and 256: the last one
    // beyond the first batch of key stream).
    struct Block {
        // Counted from zero, while the counter starts at one: block 255 uses counter 256, the
        // first whose second byte is not zero.
        std::size_t index;
        const char* stream;
    } blocks[] = {{0, "e37cd363dd7c87a09aff0e3e60e09c82"},
                  {1, "fb8ae31ba5db9cad97364d8722d47326"},
                  {255, "9eb1b63c7efe31c9a46bb987baaf3908"},
                  {256, "6d820fbb3ae162cdae0387ea5a1a7bfd"}};
    // Zeros show the key stream; cut into pieces that straddle blocks and batches.
    std::vector<std::uint8_t> data(300 * 16, 0);
    // One object serves all the pieces, because its place in the key stream must carry over from
    // call to call.
    crypto::WinZipAesCtr ctr(key);
    std::size_t done = 0;
    // The pieces are 1, 4, 13, 40, 121, 364 and 1093 bytes, then the 3164 that remain of 4800. The
    // first block is thus cut after bytes 1 and 5, the second after byte 18.
    for (std::size_t piece = 1; done < data.size(); piece = piece * 3 + 1) {
        const std::size_t take = std::min(piece, data.size() - done);
        ctr.apply(data.data() + done, static_cast<std::uint32_t>(take));
        done += take;
    }
    for (const Block& block : blocks)
        EXPECT_EQ(hexOf(data.data() + block.index * 16, 16), block.stream) << block.index;
}

TEST(WinZipAesCtr, SameOperationDecrypts) {
    const std::vector<std::uint8_t> key(32, 7);
    std::vector<std::uint8_t> data(5000);
    for (std::size_t index = 0; index < data.size(); ++index)
        data[index] = static_cast<std::uint8_t>(index * 31);
    const std::vector<std::uint8_t> original = data;
    // Each pass builds a new object so that the counter starts at one again; a reused one would go
    // on with later key stream. 5000 bytes end in a partial block of 8.
    crypto::WinZipAesCtr(key).apply(data.data(), static_cast<std::uint32_t>(data.size()));
    // Without this check, an apply that did nothing would pass the comparison below.
    EXPECT_NE(data, original);
    crypto::WinZipAesCtr(key).apply(data.data(), static_cast<std::uint32_t>(data.size()));
    EXPECT_EQ(data, original);
}

TEST(WinZipAesExtra, ReadsVendorStrengthAndMethod) {
    struct Case {
        // The literals are split after \x00 because the A and E that follow are hex digits and
        // would join the escape. The explicit length keeps the zero bytes.
        std::string data;
        bool valid;
        std::uint16_t vendor;
        std::uint8_t strength;
        std::uint16_t method;
    } cases[] = {
        {std::string("\x02\x00"
                     "AE\x03\x08\x00",
                     7),
         true, 2, 3, 8},
        {std::string("\x01\x00"
                     "AE\x01\x00\x00",
                     7),
         true, 1, 1, 0},
        {std::string("\x03\x00"
                     "AE\x03\x08\x00",
                     7),
         false, 0, 0, 0},  // vendor 3
        {std::string("\x02\x00"
                     "AE\x04\x08\x00",
                     7),
         false, 0, 0, 0},  // strength 4
        {std::string("\x02\x00"
                     "AX\x03\x08\x00",
                     7),
         false, 0, 0, 0},  // not "AE"
        {std::string("\x02\x00"
                     "AE\x03\x08",
                     6),
         false, 0, 0, 0},  // cut short
    };
    for (const Case& test : cases) {
        const auto extra = crypto::readWinZipAesExtra(test.data);
        ASSERT_EQ(extra.has_value(), test.valid)
            << hexOf(reinterpret_cast<const std::uint8_t*>(test.data.data()), test.data.size());
        // Refused data has no fields to compare; the zeros in those cases are fillers.
        if (!extra) continue;
        EXPECT_EQ(extra->vendorVersion, test.vendor);
        EXPECT_EQ(extra->strength, test.strength);
        EXPECT_EQ(extra->method, test.method);
        // Writing the parsed fields back must give the same seven bytes, which ties the reader and
        // the writer to one layout.
        EXPECT_EQ(crypto::winZipAesExtraData(*extra), test.data);
    }
}

}  // namespace
