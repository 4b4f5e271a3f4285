// stream::FileOutput on real files: contents, ownership of the handle, resize and failures.
#include "stream/file_output.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "errors/io_exception.h"
#include "io/file.h"
#include "tests/support/test_failures.h"
#include "tests/support/test_streams.h"
#include "tests/support/test_support.h"

namespace stream {
namespace {

using testsupport::readFile;
using testsupport::TempDir;

// True when the file can be opened for reading, which a handle still held without sharing
// (as create() holds it) prevents.
bool isClosed(const std::string& path) {
    io::File probe(path);
    try {
        // A file that does not exist fails to open as well, so false can also mean missing.
        probe.open();
    } catch (const io::Exception&) {
        return false;
    }
    probe.close();
    return true;
}

TEST(FileOutput, ReleasedWithoutCloseLeavesACompleteClosedFile) {
    TempDir dir;
    const std::string path = dir.path("out.bin");
    {
        auto output = std::make_unique<FileOutput>();
        output->create(path);
        output->write("head", 4);
        output->fill(3, '.');
        output->write('!');
        // The handle must still be held here, or the check after the block would not show that the
        // destructor closed it.
        EXPECT_FALSE(isClosed(path));
    }
    EXPECT_TRUE(isClosed(path));
    EXPECT_EQ(readFile(dir.native() / "out.bin"), "head...!");
}

TEST(FileOutput, CloseClosesOnceAndLeavesTheFileUsable) {
    TempDir dir;
    const std::string path = dir.path("out.bin");
    FileOutput output;
    output.create(path);
    output.writeString("abc");
    // Empty text causes no write, so the position stays at 3.
    output.writeString("");
    EXPECT_EQ(output.tell(), 3u);
    EXPECT_EQ(output.size(), 3u);
    output.close();
    EXPECT_TRUE(isClosed(path));
    // Ownership ended with the first close(), so this one does nothing.
    EXPECT_NO_THROW(output.close());
    EXPECT_EQ(readFile(dir.native() / "out.bin"), "abc");
    // The owner may still delete the file through it.
    output.file().unlink();
    // close() gives up the handle, but the io::File can still delete the file it closed.
    EXPECT_FALSE(std::filesystem::exists(dir.native() / "out.bin"));
}

TEST(FileOutput, CreateReplacesAnExistingFile) {
    TempDir dir;
    // The old contents are longer than the new, so any bytes left over from them would show in the
    // comparison.
    testsupport::writeFile(dir.native() / "old.txt", "old contents");
    FileOutput output;
    output.create(dir.path("old.txt"));
    output.writeString("new");
    output.close();
    EXPECT_EQ(readFile(dir.native() / "old.txt"), "new");
}

TEST(FileOutput, ResizeGrowsWithTheFillerAndRefusesToShrink) {
    TempDir dir;
    FileOutput output;
    output.create(dir.path("sized.bin"));
    output.writeString("12345");
    // Growing from 5 to 8 bytes adds three filler bytes of 0xBC, seen in the final comparison. The
    // refused resize to 4 must leave all eight in place.
    output.resize(8);
    EXPECT_EQ(
        testsupport::failureOf([&] { output.resize(4); }),
        (testsupport::Failure{"io::Exception", "I/O",
                              "io::File::resize() io::File::resize() cannot truncate its file"}));
    output.close();
    EXPECT_EQ(readFile(dir.native() / "sized.bin"), "12345\xBC\xBC\xBC");
}

TEST(FileOutput, CopyWritesTheInputAndFlushes) {
    TempDir dir;
    FileOutput output;
    output.create(dir.path("copy.bin"));
    fakes::ScriptedInput input("copied bytes");
    EXPECT_EQ(output.copy(input, UNKNOWN_SIZE), 12u);
    // create() holds the file without sharing, so it has to be closed before it can be read back.
    output.close();
    EXPECT_EQ(readFile(dir.native() / "copy.bin"), "copied bytes");
}

TEST(FileOutput, FailedCreateOwnsNothing) {
    TempDir dir;
    // The parent folders do not exist and create() does not make them, so the system refuses the
    // file. The exception leaves create() before owns_ is set, which is why close() has nothing to
    // do afterwards.
    const std::string path = dir.path("missing\\folder\\out.bin");
    FileOutput output;
    EXPECT_EQ(testsupport::failureOf([&] { output.create(path); }),
              (testsupport::Failure{"io::OutputException", "I/O",
                                    "io::File::create() cannot create " + path}));
    EXPECT_NO_THROW(output.close());
    EXPECT_FALSE(output.file().isOpen());
}

}  // namespace
}  // namespace stream
