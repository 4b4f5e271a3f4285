// The listing and the test of the running executable's archive (see archive_check.h).
#include "app/archive_check.h"

#include <cstdint>
#include <memory>

#include "app/marked_executable_parser.h"
#include "engine/engine.h"
#include "readers/zip_reader.h"
#include "readers/zip_test_pass_engine.h"
#include "stream/discarding_output.h"

namespace app {

namespace {

std::uint32_t archiveStart(const std::string& executablePath) {
    MarkedExecutableParser parser;
    parser.open(executablePath);
    const std::uint32_t start = parser.findArchive();
    parser.close();
    return start;
}

struct Listing {
    engine5::Engine& engine;
    std::string lines;
    unsigned long files = 0;
};

bool noteFile(std::uint32_t, void* data) {
    Listing& listing = *static_cast<Listing*>(data);
    const engine5::FileItem& file = listing.engine.currentFile.read();
    listing.lines += "\n" + std::to_string(file.uncompressedSize.read()) + "  " + file.name.read();
    ++listing.files;
    return true;
}

void openAndScan(engine5::Engine& engine, const std::string& executablePath) {
    const std::uint32_t start = archiveStart(executablePath);
    engine.open(executablePath);
    engine.archiveInfo.readForChange().startOffset.set(start);
    engine.scan();
}

}  // namespace

std::string archiveListing(engine5::Engine& engine, const std::string& executablePath) {
    Listing listing{engine, std::string(), 0};
    engine.fileListed.connect(noteFile, &listing);
    openAndScan(engine, executablePath);
    engine.close();
    return std::to_string(listing.files) + LISTING_FILES + listing.lines;
}

std::string testArchive(const std::string& executablePath) {
    stream::DiscardingOutput discarded;
    engine5::ZipTestPass pass(discarded);
    engine5::ZipTestPassEngine engine(pass);
    openAndScan(engine, executablePath);
    engine.decode();
    engine.close();
    return TEST_PASSED + std::to_string(pass.entriesPassed) + TEST_PASSED_END;
}

}  // namespace app
