// libFuzzer target: the whole engine on arbitrary bytes taken as the archive of a
// self-extracting file (appended behind a fixed stand-in for the stub). Each input is listed
// and extracted into a fresh empty folder; afterwards the rules of the hostile-archive sandbox
// must hold: the engine ended normally or with a member of the exception family (never
// std::bad_alloc, never anything else), nothing appeared outside the destination, and no file
// is left that extraction did not finish. A broken rule aborts, so libFuzzer keeps the input.
// Encrypted entries get the password "SECRET" (and none when it does not fit), so that the
// decrypting filters and the authentication code are fuzzed too.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "engine/engine.h"
#include "tests/hostile/extraction_sandbox.h"

namespace {

hostile::Sandbox& sandbox() {
    static hostile::Sandbox instance;
    return instance;
}

bool givePassword(engine5::PasswordRequest& request, void*) {
    if (!request.again) request.password = "SECRET";
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string archive(reinterpret_cast<const char*>(data), size);
    const hostile::Outcome outcome = sandbox().extract(archive, [](engine5::Engine& engine) {
        engine.passwordRequest.connect(givePassword, nullptr);
    });
    if (!sandbox().problems().empty()) {
        for (const std::string& problem : sandbox().problems())
            std::fprintf(stderr, "whole archive: %s\n", problem.c_str());
        std::fprintf(stderr, "whole archive: outcome %s\n", outcome.describe().c_str());
        std::abort();
    }
    return 0;
}
