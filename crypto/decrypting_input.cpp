// The decrypting filters' block handling and WinZip AES's authentication.
#include "crypto/decrypting_input.h"

#include <algorithm>
#include <cstring>

namespace crypto {

bool DecryptingInput::refill() {
    const std::uint32_t got = inner().read(block_, BLOCK_SIZE);
    if (got == 0) return false;
    decipher(block_, got);
    next_ = 0;
    end_ = got;
    return true;
}

std::uint32_t DecryptingInput::read(void* buffer, std::uint32_t count) {
    if (count == 0) return 0;
    if (next_ == end_ && !refill()) return 0;
    const std::uint32_t take = std::min(count, end_ - next_);
    std::memcpy(buffer, block_ + next_, take);
    next_ += take;
    position_ += take;
    return take;
}

WinZipAesInput::WinZipAesInput(stream::Input& inner, const WinZipAesKeys& keys)
    : DecryptingInput(inner),
      cipher_(keys.encryption),
      code_(keys.authentication.data(), static_cast<std::uint32_t>(keys.authentication.size())) {}

void WinZipAesInput::decipher(std::uint8_t* bytes, std::uint32_t count) {
    // The code covers the encrypted bytes.
    code_.update(bytes, count);
    cipher_.apply(bytes, count);
}

bool WinZipAesInput::authenticates(stream::Input& trailer) {
    while (refill()) {
    }
    std::uint8_t storedCode[WINZIP_AES_CODE_SIZE];
    if (stream::readFully(trailer, storedCode, WINZIP_AES_CODE_SIZE) != WINZIP_AES_CODE_SIZE)
        return false;
    std::uint8_t digest[HmacSha1::DIGEST_SIZE];
    code_.finish(digest);
    // Not a secret the comparison's time could betray: the code is read from the archive.
    return std::memcmp(digest, storedCode, WINZIP_AES_CODE_SIZE) == 0;
}

}  // namespace crypto
