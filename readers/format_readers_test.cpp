// The readers by format code: ZIP's code gives the ZIP reader, reading from the start offset
// it is given; every other code, known, enabled or neither, gives none.

#include "readers/format_readers.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>

#include "engine/engine.h"
#include "readers/zip_reader.h"

namespace {

TEST(FormatReaders, OnlyTheZipCodeHasAReader) {
    for (std::int32_t code = -1; code <= 31; ++code) {
        SCOPED_TRACE(code);
        engine5::Engine engine;
        const std::unique_ptr<engine5::FormatReader> reader =
            engine5::createFormatReader(code, 0, engine);
        if (code == engine5::ZIP_FORMAT)
            EXPECT_NE(dynamic_cast<engine5::ZipReader*>(reader.get()), nullptr);
        else
            EXPECT_EQ(reader, nullptr);
    }
}

TEST(FormatReaders, TheZipReaderReadsFromTheStartOffsetForTheEngineGiven) {
    engine5::Engine engine;
    const std::unique_ptr<engine5::FormatReader> reader =
        engine5::createFormatReader(engine5::ZIP_FORMAT, 0x1234, engine);
    ASSERT_NE(reader, nullptr);
    EXPECT_EQ(engine.archiveInfo.read().startOffset.read(), 0x1234u);
}

}  // namespace
