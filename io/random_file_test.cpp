// io::random::File: seeking through the 64-bit file pointer, sizes and resizing both ways.
#include "io/random_file.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "tests/support/test_failures.h"
#include "tests/support/test_support.h"

namespace {

using testsupport::messageOf;
using testsupport::readFile;
using testsupport::TempDir;
using testsupport::writeFile;

// A read-write handle on an existing file, opened outside io::File.
HANDLE openForUpdate(const std::string& path) {
    // Share mode 0 keeps every other open out while this handle lives, so the tests close the file
    // before they read it back or open it by path. OPEN_EXISTING does not create, so writeFile()
    // has to come first.
    return CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0,
                       nullptr);
}

TEST(RandomFile, ResizeKeepsThePositionWhileTheEndMoves) {
    struct Case {
        std::uint64_t newSize;
        std::uint64_t expectedSize;
    };
    // Each file starts at 100 bytes with the position at 50, so the sizes put the new end below
    // the position (10 and 0), exactly at it (50) and beyond the old end (200).
    const Case cases[] = {{10, 10}, {200, 200}, {50, 50}, {0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.newSize);
        // A fresh folder for each case, so that a resize starts from 100 bytes and not from what
        // the case before left.
        TempDir dir;
        writeFile(dir.native() / "a.bin", std::string(100, 'x'));
        HANDLE handle = openForUpdate(dir.path("a.bin"));
        ASSERT_NE(handle, INVALID_HANDLE_VALUE);
        io::random::File file(handle, dir.path("a.bin"));
        file.seek(50);
        // resize() moves the pointer to the new size, sets the end there and seeks back. With
        // newSize 10 the position is 50 again although the file now has 10 bytes.
        file.resize(c.newSize);
        EXPECT_EQ(file.tell(), 50u);
        EXPECT_EQ(file.size(), c.expectedSize);
        file.close();
        EXPECT_EQ(readFile(dir.native() / "a.bin").size(), c.expectedSize);
    }
}

TEST(RandomFile, ResizeKeepsTheBytesBelowTheNewEnd) {
    TempDir dir;
    writeFile(dir.native() / "a.bin", "0123456789");
    HANDLE handle = openForUpdate(dir.path("a.bin"));
    ASSERT_NE(handle, INVALID_HANDLE_VALUE);
    io::random::File file(handle, dir.path("a.bin"));
    file.resize(4);
    file.close();
    EXPECT_EQ(readFile(dir.native() / "a.bin"), "0123");
}

// A sparse file a little over 4 GiB: every position in it is reached as itself, not as its
// low 32 bits (which would read the bytes near the start), and its size is the whole size.
TEST(RandomFile, SeekAndSizeReachBeyondFourGibibytes) {
    TempDir dir;
    writeFile(dir.native() / "a.bin", "abcdefgh");
    const std::string path = dir.path("a.bin");
    const std::uint64_t fourGiB = std::uint64_t(1) << 32;
    {
        HANDLE handle = openForUpdate(path);
        ASSERT_NE(handle, INVALID_HANDLE_VALUE);
        io::random::File file(handle, path);
        // Grows the file from 8 bytes to 4294967304. Nothing is written in between, and the cases
        // below expect the gap to read as zero bytes.
        file.resize(fourGiB + 8);
        // The low 32 bits of this position are 5, where 'f' stands. A truncated seek would put the
        // 'Z' there, and the case {5, 'f'} would fail.
        file.seek(fourGiB + 5);
        file.write("Z", 1);
        // 2^31 is the first position that a signed 32-bit distance cannot hold; the cases below
        // read it and the byte just before it.
        file.seek(std::uint64_t(1) << 31);
        file.write("Y", 1);
        file.close();
    }
    io::random::File file(path);
    file.open();
    EXPECT_EQ(file.size(), fourGiB + 8);
    const struct {
        std::uint64_t position;
        char byte;
    } cases[] = {{1, 'b'},
                 {5, 'f'},
                 {(std::uint64_t(1) << 31) - 1, '\0'},
                 {std::uint64_t(1) << 31, 'Y'},
                 {fourGiB + 5, 'Z'},
                 {fourGiB + 4, '\0'}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.position);
        file.seek(c.position);
        EXPECT_EQ(file.tell(), c.position);
        // No case expects 'x', so a read that stores nothing cannot pass for the right byte.
        char byte = 'x';
        EXPECT_EQ(file.read(&byte, 1), 1u);
        EXPECT_EQ(byte, c.byte);
        EXPECT_EQ(file.tell(), c.position + 1);
    }
    // 2^63 does not fit the signed distance, so seek() refuses it before it calls the system, with
    // the text it also uses for a failed call.
    EXPECT_EQ(messageOf([&] { file.seek(std::uint64_t(1) << 63); }, "I/O"),
              "io::random::File::seek() cannot set the position of " + path);
    file.close();
}

TEST(RandomFile, FailuresOnAClosedOrReadOnlyFileUseTheirOwnTexts) {
    TempDir dir;
    writeFile(dir.native() / "a.bin", "0123456789");
    const std::string path = dir.path("a.bin");
    io::random::File closed(path);
    EXPECT_EQ(messageOf([&] { closed.tell(); }, "I/O"),
              "io::random::File::tell() cannot get the position of " + path);
    EXPECT_EQ(messageOf([&] { closed.seek(0); }, "I/O"),
              "io::random::File::seek() cannot set the position of " + path);
    EXPECT_EQ(messageOf([&] { closed.size(); }, "I/O"),
              "io::random::File::size() cannot determine the size of " + path);
    // resize() tests isOpen() before anything else; without that its tell() would raise, as it
    // does above.
    EXPECT_NO_THROW(closed.resize(3)) << "resize of a closed file does nothing";

    io::random::File reader(path);
    reader.open();
    reader.seek(7);
    // The steps of resize() explain the position checked next: tell() saves 7, seek(4) succeeds on
    // a read-only handle, then SetEndOfFile fails and raises before the seek back to 7.
    EXPECT_EQ(messageOf([&] { reader.resize(4); }, "I/O"),
              "io::random::File::resize() cannot resize " + path);
    EXPECT_EQ(reader.tell(), 4u) << "a failed resize leaves the position at the new size";
    reader.close();
    EXPECT_EQ(readFile(dir.native() / "a.bin"), "0123456789");
}

}  // namespace
