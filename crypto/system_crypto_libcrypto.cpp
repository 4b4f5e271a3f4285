// The system's cryptography over the host's libcrypto (OpenSSL 3): what the Linux builds use
// where Windows has CNG. Random bytes come from the kernel (getrandom).

#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/params.h>
#include <sys/random.h>

#include <cerrno>
#include <cstring>

#include "crypto/system_crypto.h"
#include "errors/corvalt5_exception.h"

namespace crypto {

namespace {

// Implements the same operations over libcrypto's EVP interface, with getrandom for random bytes.
// Each AES or HMAC object builds its own context in its constructor, keeps it for its later calls
// and frees it through its State. Library results are compared with 1, libcrypto's success value,
// and require turns anything else into an exception.
const char* const CRYPTO_FAILED = "the system's cryptography failed in zip reader";

void require(bool done) {
    if (!done) generic::raise<corvalt5::exception::UnsupportedMethod>(CRYPTO_FAILED);
}

// The key length picks the cipher, since the init call takes no length and reads as many key bytes
// as the cipher wants. Any other length gives null, which the constructor rejects before the key
// is read.
const EVP_CIPHER* aesEcb(std::uint32_t keySize) {
    switch (keySize) {
        case 16: return EVP_aes_128_ecb();
        case 24: return EVP_aes_192_ecb();
        case 32: return EVP_aes_256_ecb();
        default: return nullptr;
    }
}

}  // namespace

struct AesBlocks::State {
    EVP_CIPHER_CTX* context = nullptr;
    // The free call accepts null, so a constructor that throws halfway still cleans up.
    ~State() { EVP_CIPHER_CTX_free(context); }
};

AesBlocks::AesBlocks(const std::uint8_t* key, std::uint32_t keySize)
    : state_(std::make_unique<State>()) {
    const EVP_CIPHER* cipher = aesEcb(keySize);
    require(cipher != nullptr);
    state_->context = EVP_CIPHER_CTX_new();
    require(state_->context != nullptr);
    require(EVP_EncryptInit_ex(state_->context, cipher, nullptr, key, nullptr) == 1);
    // Keeps the output to whole input blocks, with no padding block added.
    require(EVP_CIPHER_CTX_set_padding(state_->context, 0) == 1);
}

AesBlocks::~AesBlocks() = default;

void AesBlocks::encrypt(const std::uint8_t* input, std::uint8_t* output, std::uint32_t size) {
    int written = 0;
    // With ECB no chaining carries over between calls, so one context serves them all. The length
    // check catches a size that is not whole blocks: 20 bytes would yield only 16 and throw.
    require(EVP_EncryptUpdate(state_->context, output, &written, input, static_cast<int>(size)) ==
                1 &&
            written == static_cast<int>(size));
}

struct HmacSha1::State {
    EVP_MAC* mac = nullptr;
    EVP_MAC_CTX* context = nullptr;
    // Both pointers may still be null when the constructor throws early; the free calls ignore
    // null.
    ~State() {
        EVP_MAC_CTX_free(context);
        EVP_MAC_free(mac);
    }
};

HmacSha1::HmacSha1(const std::uint8_t* key, std::uint32_t keySize)
    : state_(std::make_unique<State>()) {
    state_->mac = EVP_MAC_fetch(nullptr, "HMAC", nullptr);
    require(state_->mac != nullptr);
    state_->context = EVP_MAC_CTX_new(state_->mac);
    require(state_->context != nullptr);
    // A mutable array because the parameter constructor takes a char pointer; the length 0 passed
    // with it means that the string's own length is measured.
    char digest[] = "SHA1";
    // OSSL_PARAM_END closes the list, which libcrypto walks until it meets that entry.
    const OSSL_PARAM parameters[] = {
        OSSL_PARAM_construct_utf8_string(OSSL_MAC_PARAM_DIGEST, digest, 0), OSSL_PARAM_END};
    require(EVP_MAC_init(state_->context, key, keySize, parameters) == 1);
}

HmacSha1::~HmacSha1() = default;

void HmacSha1::update(const std::uint8_t* bytes, std::uint32_t count) {
    require(EVP_MAC_update(state_->context, bytes, count) == 1);
}

void HmacSha1::finish(std::uint8_t (&digest)[DIGEST_SIZE]) {
    std::size_t written = 0;
    // Checks the length as well, so a digest of another size never passes as 20 good bytes.
    require(EVP_MAC_final(state_->context, digest, &written, DIGEST_SIZE) == 1 &&
            written == DIGEST_SIZE);
}

void pbkdf2HmacSha1(const std::string& password, const std::uint8_t* salt, std::uint32_t saltSize,
                    std::uint32_t iterations, std::uint8_t* output, std::uint32_t outputSize) {
    require(PKCS5_PBKDF2_HMAC_SHA1(password.data(), static_cast<int>(password.size()), salt,
                                   static_cast<int>(saltSize), static_cast<int>(iterations),
                                   static_cast<int>(outputSize), output) == 1);
}

void randomBytes(std::uint8_t* output, std::uint32_t size) {
    // getrandom may deliver less than asked, so the loop goes on with the rest: 300 bytes asked
    // and 256 received leave 44.
    while (size > 0) {
        const ssize_t got = getrandom(output, size, 0);
        // A signal arrived before any byte was delivered; nothing has advanced, so the same
        // request is repeated.
        if (got < 0 && errno == EINTR) continue;
        // Zero is refused too, since it would keep the loop running without progress.
        require(got > 0);
        output += got;
        size -= static_cast<std::uint32_t>(got);
    }
}

}  // namespace crypto
