// SHA-256 on Windows: CNG's hash calls from bcrypt.dll, loaded at run time from the system
// folder by its full path (the stub imports only kernel32 and user32 at load time, and a
// library beside the stub must never be taken).
#include <atomic>
#include <string>

#include "codecs/sha256.h"
#include "errors/corvalt5_exception.h"
#include "io/file_name_calls.h"
#include "platform/win32.h"

namespace algorithm {

namespace {

// CNG's handles and status, as bcrypt.h declares them.
using Handle = void*;
using Status = LONG;
using OpenAlgorithm = Status(WINAPI*)(Handle*, const wchar_t*, const wchar_t*, ULONG);
using CloseAlgorithm = Status(WINAPI*)(Handle, ULONG);
using CreateHash = Status(WINAPI*)(Handle, Handle*, UCHAR*, ULONG, UCHAR*, ULONG, ULONG);
using HashData = Status(WINAPI*)(Handle, UCHAR*, ULONG, ULONG);
using FinishHash = Status(WINAPI*)(Handle, UCHAR*, ULONG, ULONG);
using DestroyHash = Status(WINAPI*)(Handle);

std::atomic<HMODULE> library{nullptr};

HMODULE bcrypt() {
    HMODULE loaded = library.load();
    if (loaded != nullptr) return loaded;
    const std::optional<std::string> folder = io::filenamecalls::systemDirectory();
    if (!folder) return nullptr;
    loaded = io::filenamecalls::loadLibrary(*folder + "\\bcrypt.dll");
    // Loaded once for the process; a second thread's load only raises the count.
    if (loaded != nullptr) library.store(loaded);
    return loaded;
}

template <typename Function>
Function procedure(HMODULE module, const char* name) {
    if (module == nullptr) return nullptr;
    return reinterpret_cast<Function>(reinterpret_cast<void (*)()>(GetProcAddress(module, name)));
}

}  // namespace

struct Sha256::State {
    Handle algorithm = nullptr;
    Handle hash = nullptr;
    CloseAlgorithm closeAlgorithm = nullptr;
    HashData hashData = nullptr;
    FinishHash finishHash = nullptr;
    DestroyHash destroyHash = nullptr;
    ~State() {
        if (hash != nullptr) destroyHash(hash);
        if (algorithm != nullptr) closeAlgorithm(algorithm, 0);
    }
};

Sha256::Sha256() : state_(std::make_unique<State>()) {
    const HMODULE module = bcrypt();
    const auto open = procedure<OpenAlgorithm>(module, "BCryptOpenAlgorithmProvider");
    const auto create = procedure<CreateHash>(module, "BCryptCreateHash");
    State& state = *state_;
    state.closeAlgorithm = procedure<CloseAlgorithm>(module, "BCryptCloseAlgorithmProvider");
    state.hashData = procedure<HashData>(module, "BCryptHashData");
    state.finishHash = procedure<FinishHash>(module, "BCryptFinishHash");
    state.destroyHash = procedure<DestroyHash>(module, "BCryptDestroyHash");
    if (open == nullptr || create == nullptr || state.closeAlgorithm == nullptr ||
        state.hashData == nullptr || state.finishHash == nullptr || state.destroyHash == nullptr)
        generic::raise<corvalt5::exception::UnsupportedMethod>(UNAVAILABLE);
    if (open(&state.algorithm, L"SHA256", nullptr, 0) < 0) {
        state.algorithm = nullptr;
        generic::raise<corvalt5::exception::UnsupportedMethod>(UNAVAILABLE);
    }
    // The system keeps the hash object's memory (Windows 7 and later).
    if (create(state.algorithm, &state.hash, nullptr, 0, nullptr, 0, 0) < 0) {
        state.hash = nullptr;
        generic::raise<corvalt5::exception::UnsupportedMethod>(UNAVAILABLE);
    }
}

Sha256::~Sha256() = default;

void Sha256::update(const std::uint8_t* bytes, std::size_t count) {
    // The count is 32-bit: a block of a 32-bit process fits, and runs are far smaller.
    if (count != 0)
        state_->hashData(state_->hash, const_cast<UCHAR*>(bytes), static_cast<ULONG>(count), 0);
}

void Sha256::finish(std::uint8_t (&digest)[DIGEST_SIZE]) {
    state_->finishHash(state_->hash, digest, DIGEST_SIZE, 0);
}

}  // namespace algorithm
