// The format code to reader table: one entry, ZIP.
#include "readers/format_readers.h"

#include "engine/engine.h"
#include "readers/zip_reader.h"

namespace engine5 {

std::unique_ptr<FormatReader> createFormatReader(std::int32_t formatCode, std::uint64_t startOffset,
                                                 Engine& engine) {
    if (formatCode != ZIP_FORMAT) return nullptr;
    return std::make_unique<ZipReader>(startOffset, engine);
}

}  // namespace engine5
