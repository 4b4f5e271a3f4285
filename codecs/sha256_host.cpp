// SHA-256 for the host build: libcrypto's EVP digest.
#include <openssl/evp.h>

#include "codecs/sha256.h"
#include "errors/corvalt5_exception.h"

namespace algorithm {

struct Sha256::State {
    EVP_MD_CTX* context = nullptr;
    ~State() { EVP_MD_CTX_free(context); }
};

Sha256::Sha256() : state_(std::make_unique<State>()) {
    state_->context = EVP_MD_CTX_new();
    // If this raises, the destructor of Sha256 does not run, but the already built state_ still
    // frees the context.
    if (state_->context == nullptr ||
        EVP_DigestInit_ex(state_->context, EVP_sha256(), nullptr) != 1)
        generic::raise<corvalt5::exception::UnsupportedMethod>(UNAVAILABLE);
}

// Defaulted here, where State is complete, because unique_ptr must see the whole type to delete
// it.
Sha256::~Sha256() = default;

void Sha256::update(const std::uint8_t* bytes, std::size_t count) {
    if (count != 0) EVP_DigestUpdate(state_->context, bytes, count);
}

void Sha256::finish(std::uint8_t (&digest)[DIGEST_SIZE]) {
    unsigned int size = 0;
    // SHA-256 yields 32 bytes, which fill digest exactly; the context stays allocated until State
    // is destroyed.
    EVP_DigestFinal_ex(state_->context, digest, &size);
}

}  // namespace algorithm
