// The test-pass engine (see zip_test_pass_engine.h).
#include "readers/zip_test_pass_engine.h"

#include "readers/format_readers.h"
#include "readers/zip_reader.h"

namespace engine5 {

ZipTestPassEngine::ZipTestPassEngine(ZipTestPass& pass) : Engine(createFormatReader), pass_(pass) {}

std::unique_ptr<FormatReader> ZipTestPassEngine::createReader(std::int32_t formatCode) {
    // A reader that cannot run a test pass would extract for real: better none at all. ZIP's
    // is the only reader, so its code says the reader is a ZipReader.
    if (formatCode != ZIP_FORMAT) return nullptr;
    std::unique_ptr<FormatReader> reader = Engine::createReader(formatCode);
    if (reader) static_cast<ZipReader*>(reader.get())->setTestPass(&pass_);
    return reader;
}

}  // namespace engine5
