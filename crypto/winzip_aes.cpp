// WinZip AES: the extra block, the keys and the counter mode.
#include "crypto/winzip_aes.h"

#include <algorithm>

namespace crypto {

namespace {

// Converts the AES extra block between bytes and fields, derives an entry's keys and produces the
// counter mode's key stream. The strength read from the block sets the key and salt sizes for the
// derivation, whose encryption key then goes to WinZipAesCtr. That class encrypts runs of counters
// ahead of need and XORs them over the data, remembering its place between calls. Two-byte fields
// are little-endian, and their bytes are widened unsigned so that values from 0x80 up do not smear
// sign bits.
std::uint16_t little16(std::string_view data, std::size_t at) {
    return static_cast<std::uint16_t>(static_cast<std::uint8_t>(data[at]) |
                                      static_cast<std::uint8_t>(data[at + 1]) << 8);
}

}  // namespace

std::optional<WinZipAesExtra> readWinZipAesExtra(std::string_view data) {
    // The size test comes first, as it keeps the reads up to byte 6 in range. Longer data is
    // accepted and its tail ignored.
    if (data.size() < WINZIP_AES_EXTRA_SIZE || data[2] != 'A' || data[3] != 'E')
        return std::nullopt;
    WinZipAesExtra extra;
    extra.vendorVersion = little16(data, 0);
    extra.strength = static_cast<std::uint8_t>(data[4]);
    extra.method = little16(data, 5);
    if (extra.vendorVersion != WINZIP_AES_VENDOR_AE1 &&
        extra.vendorVersion != WINZIP_AES_VENDOR_AE2)
        return std::nullopt;
    if (extra.strength < 1 || extra.strength > 3) return std::nullopt;
    return extra;
}

std::string winZipAesExtraData(const WinZipAesExtra& extra) {
    const char bytes[WINZIP_AES_EXTRA_SIZE] = {static_cast<char>(extra.vendorVersion & 0xFF),
                                               static_cast<char>(extra.vendorVersion >> 8),
                                               'A',
                                               'E',
                                               static_cast<char>(extra.strength),
                                               static_cast<char>(extra.method & 0xFF),
                                               static_cast<char>(extra.method >> 8)};
    return std::string(bytes, sizeof(bytes));
}

WinZipAesKeys deriveWinZipAesKeys(const std::string& password, std::uint8_t strength,
                                  const std::uint8_t* salt) {
    const std::uint32_t keySize = winZipAesKeySize(strength);
    // One derivation yields all three parts in order. For strength 3 that is 66 bytes: 0 to 31
    // encrypt, 32 to 63 authenticate and 64 to 65 are the verifier.
    std::vector<std::uint8_t> material(2 * keySize + WINZIP_AES_VERIFIER_SIZE);
    pbkdf2HmacSha1(password, salt, winZipAesSaltSize(strength), WINZIP_AES_ITERATIONS,
                   material.data(), static_cast<std::uint32_t>(material.size()));
    WinZipAesKeys keys;
    keys.encryption.assign(material.begin(), material.begin() + keySize);
    keys.authentication.assign(material.begin() + keySize, material.begin() + 2 * keySize);
    std::copy(material.begin() + 2 * keySize, material.end(), keys.verifier);
    return keys;
}

WinZipAesCtr::WinZipAesCtr(const std::vector<std::uint8_t>& key)
    : blocks_(key.data(), static_cast<std::uint32_t>(key.size())) {}

void WinZipAesCtr::refill() {
    for (std::uint32_t block = 0; block < STREAM_BLOCKS; ++block) {
        std::copy(counter_, counter_ + AesBlocks::BLOCK_SIZE,
                  stream_ + block * AesBlocks::BLOCK_SIZE);
        // Adds one with carry from the lowest byte: FF 00 becomes 00 01, that is 255 to 256. The
        // loop stops at the first byte that does not wrap to zero.
        for (std::uint8_t& byte : counter_)
            if (++byte != 0) break;
    }
    // Turns the counters into key stream in place, 4096 bytes with one call.
    blocks_.encrypt(stream_, stream_, STREAM_SIZE);
    used_ = 0;
}

void WinZipAesCtr::apply(std::uint8_t* bytes, std::uint32_t count) {
    while (count > 0) {
        // used_ starts at STREAM_SIZE, so the first call lands here as well.
        if (used_ == STREAM_SIZE) refill();
        // A 5000-byte call takes 4096 bytes, refills and takes 904; the next call goes on at
        // stream byte 904. Cutting the data differently therefore gives the same result.
        const std::uint32_t take = std::min(count, STREAM_SIZE - used_);
        const std::uint8_t* key = stream_ + used_;
        for (std::uint32_t index = 0; index < take; ++index) bytes[index] ^= key[index];
        bytes += take;
        count -= take;
        used_ += take;
    }
}

}  // namespace crypto
