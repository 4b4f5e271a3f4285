// stream::FileInput on real files: owning and non-owning objects over one handle, reads at
// the end, positions and failures.
#include "stream/file_input.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "errors/io_exception.h"
#include "io/file.h"
#include "stream/buffered_seekable_input.h"
#include "stream/memory_output.h"
#include "tests/support/test_failures.h"
#include "tests/support/test_support.h"

namespace stream {
namespace {

using testsupport::TempDir;

class FileInputTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Neighbouring bytes differ by 5, so a read that is off by one position shows. Values wrap
        // at 256, and many are above 127: contents[200] is 1001 mod 256, or 233. That is why the
        // tests cast to uint8_t before comparing with read(), which returns 0..255. The pattern
        // repeats after 256 bytes, so contents[256] equals contents[0].
        for (int i = 0; i < 300; ++i) contents.push_back(static_cast<char>(i * 5 + 1));
        testsupport::writeFile(dir.native() / "archive.bin", contents);
        path = dir.path("archive.bin");
    }

    TempDir dir;
    std::string contents;
    std::string path;
};

// The position goes 1, 11, 291 through the byte, the block and the skip. Nine of the 300 bytes are
// then left for a block of ten, and both kinds of read report the end after that.
TEST_F(FileInputTest, ReadsBytesBlocksAndTheEnd) {
    FileInput input(path);
    EXPECT_EQ(input.size(), 300u);
    EXPECT_EQ(input.read(), static_cast<std::uint8_t>(contents[0]));
    char block[10];
    EXPECT_EQ(input.read(block, 10), 10u);
    EXPECT_EQ(std::string(block, 10), contents.substr(1, 10));
    EXPECT_EQ(input.skip(280), 280u);
    EXPECT_EQ(input.tell(), 291u);
    EXPECT_EQ(input.read(block, 10), 9u);
    EXPECT_EQ(input.read(), END_OF_STREAM);
    EXPECT_EQ(input.read(block, 10), 0u);
}

TEST_F(FileInputTest, EmptyReadsDoNotTouchTheFile) {
    FileInput input(path);
    input.close();
    char block[4];
    // A closed file would fail any system read.
    EXPECT_EQ(input.read(block, 0), 0u);
    EXPECT_EQ(input.read(nullptr, 4), 0u);
    // A real request fails here, which proves the file is closed and that the two calls above
    // returned before reaching it.
    EXPECT_THROW(input.read(block, 4), io::Exception);
}

TEST_F(FileInputTest, SeekMovesToAbsolutePositions) {
    FileInput input(path);
    input.seek(200);
    EXPECT_EQ(input.read(), static_cast<std::uint8_t>(contents[200]));
    input.seek(3);
    EXPECT_EQ(input.tell(), 3u);
    MemoryOutput output;
    // From position 3, 300 - 3 = 297 bytes are left to copy.
    EXPECT_EQ(input.copy(output, UNKNOWN_SIZE), 297u);
    EXPECT_EQ(output.bytes(), contents.substr(3));
    // Beyond the end a seek succeeds and the next read finds nothing there, at 2 GiB as at
    // 4 GiB + 3 (which must not land on position 3).
    for (const std::uint64_t position : {std::uint64_t{1} << 31, (std::uint64_t{1} << 32) + 3}) {
        SCOPED_TRACE(position);
        input.seek(position);
        EXPECT_EQ(input.tell(), position);
        EXPECT_EQ(input.read(), END_OF_STREAM);
    }
    // 2^63 is one more than a signed 64-bit offset can hold, so this seek fails where the ones
    // past the end succeed.
    EXPECT_EQ(testsupport::failureOf([&] { input.seek(std::uint64_t{1} << 63); }),
              testsupport::failure<io::Exception>(
                  "io::random::File::seek() cannot set the position of " + path));
}

TEST_F(FileInputTest, AViewSharesTheHandleAndItsPositionButNeverClosesIt) {
    FileInput owner(path);
    owner.seek(50);
    {
        // The view has owns_ false, so neither its close() nor its destructor touches the handle.
        // Its two reads move the shared position from 50 to 52, where the owner goes on.
        FileInput view(owner.handle(), path);
        EXPECT_EQ(view.tell(), 50u);
        EXPECT_EQ(view.read(), static_cast<std::uint8_t>(contents[50]));
        view.close();
        EXPECT_EQ(view.read(), static_cast<std::uint8_t>(contents[51]));
    }
    EXPECT_EQ(owner.tell(), 52u);
    EXPECT_EQ(owner.read(), static_cast<std::uint8_t>(contents[52]));
    owner.close();
    // The first close() cleared owns_, so the second returns before it reaches the file.
    EXPECT_NO_THROW(owner.close());
    EXPECT_THROW(owner.read(), io::Exception);
}

TEST_F(FileInputTest, TheScanChainReadsThroughABufferedView) {
    FileInput owner(path);
    FileInput view(owner.handle(), path);
    BufferedSeekableInput buffered(view, 64);
    // The seek refills the buffer at once, which moves the shared handle ahead of the 101 that
    // tell() reports below. The owner therefore has to seek before it reads for itself.
    buffered.seek(100);
    EXPECT_EQ(buffered.read(), static_cast<std::uint8_t>(contents[100]));
    EXPECT_EQ(buffered.tell(), 101u);
    EXPECT_EQ(buffered.size(), 300u);
    buffered.close();  // reaches the view only: the archive stays open
    owner.seek(0);
    EXPECT_EQ(owner.read(), static_cast<std::uint8_t>(contents[0]));
}

// True when the file can be created without sharing, which any handle still open on it
// prevents.
bool nobodyHoldsIt(const std::string& path) {
    io::File probe(path);
    try {
        // When this succeeds it replaces the file, so the old contents are gone: check them before
        // calling this function.
        probe.create();
    } catch (const io::Exception&) {
        return false;
    }
    probe.close();
    return true;
}

TEST_F(FileInputTest, OwningInputsCloseTheirFileWhenReleased) {
    {
        FileInput input(path);
        // Checked while the input is alive, to show that the probe does notice an open handle;
        // otherwise the check after the block would prove little.
        EXPECT_FALSE(nobodyHoldsIt(path));
    }
    EXPECT_TRUE(nobodyHoldsIt(path));
}

TEST_F(FileInputTest, OpenTakesOwnershipOfAnotherFile) {
    testsupport::writeFile(dir.native() / "other.bin", "other");
    FileInput input(path);
    input.close();
    // The first file is closed before open() puts another in its place. open() sets owns_ again,
    // so the last close() reaches the second file.
    input.open(dir.path("other.bin"));
    EXPECT_EQ(input.read(), 'o');
    EXPECT_EQ(input.size(), 5u);
    input.close();
}

TEST_F(FileInputTest, AMissingFileIsNeverOpened) {
    const std::string missing = dir.path("missing.bin");
    EXPECT_EQ(testsupport::failureOf([&] { FileInput input(missing); }),
              (testsupport::Failure{"io::InputException", "I/O",
                                    "io::File::open() cannot open " + missing}));
}

}  // namespace
}  // namespace stream
