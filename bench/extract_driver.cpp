// Extracts one archive into a folder with the engine, as the application does (open, decode,
// close), without any window: the program that the extraction comparison times against
// Info-ZIP unzip and bsdtar. With -t N, N workers write the files (1: one thread, as the
// classic stub). Usage: zipsfx_extract [-t N] ARCHIVE FOLDER [PASSWORD] (the password of
// encrypted entries).

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "engine/engine.h"
#include "errors/generic_exception.h"
#include "readers/format_readers.h"
#include "readers/zip_entry_pool.h"

namespace {

bool givePassword(engine5::PasswordRequest& request, void* password) {
    if (!request.again && password != nullptr)
        request.password = static_cast<const char*>(password);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    int threads = 1;
    if (argc >= 5 && std::strcmp(argv[1], "-t") == 0) {
        threads = std::atoi(argv[2]);
        argv += 2;
        argc -= 2;
    }
    if ((argc != 3 && argc != 4) || threads < 1) {
        std::fprintf(stderr, "usage: %s [-t N] ARCHIVE FOLDER [PASSWORD]\n", argv[0]);
        return 2;
    }
    engine5::setExtractionWorkers(static_cast<unsigned>(threads));
    engine5::Engine engine(engine5::createFormatReader);
    engine.passwordRequest.connect(givePassword, argc == 4 ? argv[3] : nullptr);
    engine.destination.set(argv[2]);
    try {
        engine.open(argv[1]);
        engine.decode();
        engine.close();
    } catch (const generic::exception& failure) {
        std::fprintf(stderr, "%s\n", generic::userText(failure).c_str());
        return 1;
    }
    return 0;
}
