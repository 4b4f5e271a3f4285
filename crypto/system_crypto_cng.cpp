// The system's cryptography over Windows' CNG (bcrypt.dll). The library is loaded at run time
// from the system folder, as every library beyond kernel32 and user32 is; its AES and
// HMAC-SHA1 providers are opened once per process and kept.

#include <optional>
#include <string>

#include "crypto/system_crypto.h"
#include "errors/corvalt5_exception.h"
#include "io/file_name_calls.h"
#include "platform/win32.h"

namespace crypto {

namespace {

// Implements the AES, HMAC-SHA1, key derivation and random calls by forwarding each to a function
// pointer looked up in bcrypt.dll. The first operation builds one shared Cng object, which
// resolves the pointers and opens the two providers; later operations reuse it through cng(). AES
// keys and HMAC hashes are handles made from those providers, each owned by the State of its
// object and destroyed with it. Every status passes through require, so anything but success
// surfaces as an exception.
const char* const CRYPTO_FAILED = "the system's cryptography failed in zip reader";

// CNG's handles and calls, as bcrypt.dll exports them (status 0 is success).
using Status = LONG;
using Handle = void*;
using OpenAlgorithmProvider = Status(WINAPI*)(Handle*, LPCWSTR, LPCWSTR, ULONG);
using SetProperty = Status(WINAPI*)(Handle, LPCWSTR, PUCHAR, ULONG, ULONG);
using GenerateSymmetricKey = Status(WINAPI*)(Handle, Handle*, PUCHAR, ULONG, PUCHAR, ULONG, ULONG);
using Encrypt = Status(WINAPI*)(Handle, PUCHAR, ULONG, void*, PUCHAR, ULONG, PUCHAR, ULONG, ULONG*,
                                ULONG);
using DestroyHandle = Status(WINAPI*)(Handle);
using CreateHash = Status(WINAPI*)(Handle, Handle*, PUCHAR, ULONG, PUCHAR, ULONG, ULONG);
using HashData = Status(WINAPI*)(Handle, PUCHAR, ULONG, ULONG);
using FinishHash = Status(WINAPI*)(Handle, PUCHAR, ULONG, ULONG);
using DeriveKeyPbkdf2 = Status(WINAPI*)(Handle, PUCHAR, ULONG, PUCHAR, ULONG, ULONGLONG, PUCHAR,
                                        ULONG, ULONG);
using GenRandom = Status(WINAPI*)(Handle, PUCHAR, ULONG, ULONG);

// Makes the opened hash provider keyed: its hashes take a secret and yield an HMAC rather than a
// plain SHA-1.
constexpr ULONG ALG_HANDLE_HMAC_FLAG = 0x00000008;
// Lets the random call run without a provider, which is why randomBytes passes a null handle.
constexpr ULONG USE_SYSTEM_PREFERRED_RNG = 0x00000002;

void require(bool done) {
    if (!done) generic::raise<corvalt5::exception::UnsupportedMethod>(CRYPTO_FAILED);
}

// A null library gives a null pointer, so a failed load and a missing export both end at the one
// check in Cng's constructor. The cast goes by way of void (*)() because compilers accept that
// type as a neutral step between unrelated function types.
template <typename Function>
Function procedure(HMODULE library, const char* name) {
    if (library == nullptr) return nullptr;
    return reinterpret_cast<Function>(reinterpret_cast<void (*)()>(GetProcAddress(library, name)));
}

struct Cng {
    OpenAlgorithmProvider openAlgorithmProvider = nullptr;
    SetProperty setProperty = nullptr;
    GenerateSymmetricKey generateSymmetricKey = nullptr;
    Encrypt encrypt = nullptr;
    DestroyHandle destroyKey = nullptr;
    CreateHash createHash = nullptr;
    HashData hashData = nullptr;
    FinishHash finishHash = nullptr;
    DestroyHandle destroyHash = nullptr;
    DeriveKeyPbkdf2 deriveKeyPbkdf2 = nullptr;
    GenRandom genRandom = nullptr;
    // Shared by all AES keys; its chaining mode is set before any key is made from it.
    Handle aes = nullptr;
    // Serves both as the parent of each HMAC hash and as the pseudo-random function of PBKDF2.
    Handle hmacSha1 = nullptr;
    // Set last, so true means that all pointers are resolved and both providers are open.
    bool ready = false;

    // Returns early on failure instead of throwing, leaving ready false. The static in cng()
    // therefore still counts as constructed, and later calls throw again without another attempt
    // at loading.
    Cng() {
        // The full path keeps every folder but the system's out of the search.
        const std::optional<std::string> systemFolder = io::filenamecalls::systemDirectory();
        if (!systemFolder) return;
        const HMODULE library = io::filenamecalls::loadLibrary(*systemFolder + "\\bcrypt.dll");
        openAlgorithmProvider =
            procedure<OpenAlgorithmProvider>(library, "BCryptOpenAlgorithmProvider");
        setProperty = procedure<SetProperty>(library, "BCryptSetProperty");
        generateSymmetricKey =
            procedure<GenerateSymmetricKey>(library, "BCryptGenerateSymmetricKey");
        encrypt = procedure<Encrypt>(library, "BCryptEncrypt");
        destroyKey = procedure<DestroyHandle>(library, "BCryptDestroyKey");
        createHash = procedure<CreateHash>(library, "BCryptCreateHash");
        hashData = procedure<HashData>(library, "BCryptHashData");
        finishHash = procedure<FinishHash>(library, "BCryptFinishHash");
        destroyHash = procedure<DestroyHandle>(library, "BCryptDestroyHash");
        deriveKeyPbkdf2 = procedure<DeriveKeyPbkdf2>(library, "BCryptDeriveKeyPBKDF2");
        genRandom = procedure<GenRandom>(library, "BCryptGenRandom");
        if (!openAlgorithmProvider || !setProperty || !generateSymmetricKey || !encrypt ||
            !destroyKey || !createHash || !hashData || !finishHash || !destroyHash ||
            !deriveKeyPbkdf2 || !genRandom)
            return;
        // Not const because the property call takes a PUCHAR. sizeof counts the ending null too:
        // 16 characters of 2 bytes, 32 bytes in all.
        static wchar_t ecb[] = L"ChainingModeECB";
        if (openAlgorithmProvider(&aes, L"AES", nullptr, 0) != 0) return;
        // CNG's AES provider chains blocks (CBC) unless told otherwise, and keys take the mode
        // from their provider. The counter mode needs each block encrypted on its own.
        if (setProperty(aes, L"ChainingMode", reinterpret_cast<PUCHAR>(ecb), sizeof(ecb), 0) != 0)
            return;
        if (openAlgorithmProvider(&hmacSha1, L"SHA1", nullptr, ALG_HANDLE_HMAC_FLAG) != 0) return;
        ready = true;
    }
};

// Opened at the first use, kept until the process ends (providers are meant to be kept).
const Cng& cng() {
    // A function-local static is initialized once even when several threads arrive together.
    static const Cng instance;
    require(instance.ready);
    return instance;
}

}  // namespace

struct AesBlocks::State {
    Handle key = nullptr;
    // A non-null key implies that cng() has already succeeded, so calling it here does not throw
    // out of the destructor.
    ~State() {
        if (key != nullptr) cng().destroyKey(key);
    }
};

AesBlocks::AesBlocks(const std::uint8_t* key, std::uint32_t keySize)
    : state_(std::make_unique<State>()) {
    const Cng& system = cng();
    require(keySize == 16 || keySize == 24 || keySize == 32);
    // If this throws, the already built state_ member is still destroyed, and its null key is
    // skipped.
    require(system.generateSymmetricKey(system.aes, &state_->key, nullptr, 0,
                                        const_cast<PUCHAR>(key), keySize, 0) == 0);
}

// Defined here, where State is complete, since unique_ptr needs the full type to delete it.
AesBlocks::~AesBlocks() = default;

void AesBlocks::encrypt(const std::uint8_t* input, std::uint8_t* output, std::uint32_t size) {
    ULONG written = 0;
    // Neither an IV nor padding is given, so the output is as long as the input, and a size that
    // is not a multiple of 16 is refused with a failure status. Input and output may be the same
    // buffer.
    require(cng().encrypt(state_->key, const_cast<PUCHAR>(input), size, nullptr, nullptr, 0, output,
                          size, &written, 0) == 0 &&
            written == size);
}

struct HmacSha1::State {
    Handle hash = nullptr;
    ~State() {
        if (hash != nullptr) cng().destroyHash(hash);
    }
};

HmacSha1::HmacSha1(const std::uint8_t* key, std::uint32_t keySize)
    : state_(std::make_unique<State>()) {
    const Cng& system = cng();
    // The key goes in as the hash's secret, at creation; update and finish then need only the
    // handle.
    require(system.createHash(system.hmacSha1, &state_->hash, nullptr, 0, const_cast<PUCHAR>(key),
                              keySize, 0) == 0);
}

HmacSha1::~HmacSha1() = default;

void HmacSha1::update(const std::uint8_t* bytes, std::uint32_t count) {
    require(cng().hashData(state_->hash, const_cast<PUCHAR>(bytes), count, 0) == 0);
}

void HmacSha1::finish(std::uint8_t (&digest)[DIGEST_SIZE]) {
    require(cng().finishHash(state_->hash, digest, DIGEST_SIZE, 0) == 0);
}

void pbkdf2HmacSha1(const std::string& password, const std::uint8_t* salt, std::uint32_t saltSize,
                    std::uint32_t iterations, std::uint8_t* output, std::uint32_t outputSize) {
    const Cng& system = cng();
    // The call wants a non-const password pointer, which the copy's data() gives. The length comes
    // from size(), so null characters inside the password count.
    std::string bytes = password;
    require(system.deriveKeyPbkdf2(system.hmacSha1, reinterpret_cast<PUCHAR>(bytes.data()),
                                   static_cast<ULONG>(bytes.size()), const_cast<PUCHAR>(salt),
                                   saltSize, iterations, output, outputSize, 0) == 0);
}

void randomBytes(std::uint8_t* output, std::uint32_t size) {
    require(cng().genRandom(nullptr, output, size, USE_SYSTEM_PREFERRED_RNG) == 0);
}

}  // namespace crypto
