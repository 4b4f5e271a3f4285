#pragma once
// SHA-256 through the system, for the xz check of that name: on Windows CNG's BCryptHash
// calls, from bcrypt.dll loaded at run time from the system folder (the stub imports nothing
// else at load time); on the host the stand-in computes it with libcrypto. No hash code of
// our own.

#include <cstddef>
#include <cstdint>
#include <memory>

namespace algorithm {

class Sha256 {
public:
    static constexpr std::size_t DIGEST_SIZE = 32;
    static constexpr const char* UNAVAILABLE = "SHA-256 is not available on this system";

    // Throws UnsupportedMethod when the system offers no SHA-256.
    Sha256();
    ~Sha256();
    Sha256(const Sha256&) = delete;
    Sha256& operator=(const Sha256&) = delete;

    void update(const std::uint8_t* bytes, std::size_t count);
    // The digest of everything updated; the object is then spent.
    void finish(std::uint8_t (&digest)[DIGEST_SIZE]);

private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace algorithm
