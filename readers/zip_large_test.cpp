// An archive beyond 4 GiB through our engine, in-process: a 5 GiB stored entry (the engine
// compares its CRC-32 with the one Python's zlib gave), an entry and a central directory that
// start beyond 4 GiB, all found through ZIP64 records. The archive is sparse; its extraction
// writes 5 GiB, so the test skips when the disk has no room. It runs on both builds: under
// Wine it is the 32-bit Windows build that reads the archive through 64-bit file positions.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "engine/engine.h"
#include "readers/format_readers.h"
#include "tests/support/test_large_zip.h"
#include "tests/support/test_support.h"

namespace engine5 {
namespace {

namespace fs = std::filesystem;

TEST(ZipLarge, ExtractsAFiveGibibyteEntryAndWhatFollowsIt) {
#ifdef ZIPSFX_SKIP_LARGE_ARCHIVES
    GTEST_SKIP() << "the sanitizer build leaves the 5 GiB extraction to the plain builds";
#endif
    testsupport::TempDir work;
    constexpr std::uintmax_t NEEDED = testsupport::LARGE_ENTRY_SIZE + (std::uintmax_t{1} << 30);
    if (fs::space(work.native()).available < NEEDED)
        GTEST_SKIP() << "extracting the 5 GiB entry needs 6 GiB free under " << work.native();
    const fs::path archive = work.native() / "large.zip";
    ASSERT_TRUE(testsupport::writeLargeZip(archive.string(), std::string(1000, 's')));
    const fs::path out = work.native() / "out";
    fs::create_directories(out);

    Engine engine(engine5::createFormatReader);
    engine.destination.set(testsupport::systemPath(out));
    engine.open(testsupport::systemPath(archive));
    engine.archiveInfo.readForChange().startOffset.set(1000);
    engine.decode();
    engine.close();

    EXPECT_EQ(fs::file_size(out / testsupport::LARGE_ENTRY_NAME), testsupport::LARGE_ENTRY_SIZE);
    EXPECT_EQ(testsupport::readFile(out / testsupport::SMALL_ENTRY_NAME),
              testsupport::SMALL_ENTRY_DATA);
    // The engine's end position is the whole file's size, beyond 4 GiB.
    EXPECT_EQ(engine.endPosition.read(), fs::file_size(archive));
}

}  // namespace
}  // namespace engine5
