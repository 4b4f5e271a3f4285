// PositionedInput: its own position over readAt, bounded by its end; views of one file handle
// that read in turns, each through a read-ahead buffer of its own, do not disturb each other.
#include "stream/positioned_input.h"

#include <gtest/gtest.h>

#include <string>

#include "stream/file_input.h"
#include "stream/memory_input.h"
#include "stream/read_ahead_input.h"
#include "tests/support/test_support.h"

namespace {

std::string numbered(std::size_t size) {
    std::string bytes;
    for (std::size_t i = 0; i < size; ++i) bytes += static_cast<char>('a' + (i * 7 + i / 26) % 26);
    return bytes;
}

// Reads everything left in blocks of `block` bytes (0: a byte at a time).
std::string readAll(stream::Input& input, std::uint32_t block) {
    std::string out;
    if (block == 0) {
        for (int byte; (byte = input.read()) != stream::END_OF_STREAM;)
            out += static_cast<char>(byte);
        return out;
    }
    std::string buffer(block, '\0');
    while (const std::uint32_t got = input.read(&buffer[0], block)) out.append(buffer, 0, got);
    return out;
}

TEST(PositionedInput, DeliversTheBytesFromItsPositionToItsEndWhateverTheBuffer) {
    const std::string file = numbered(1000);
    struct Case {
        std::uint64_t start;
        std::uint64_t end;
    } regions[] = {{0, 1000}, {17, 600}, {999, 1000}, {500, 500}, {300, 5000}, {1200, 1300}};
    for (const Case& region : regions) {
        // 0: the view read directly; else through a read-ahead buffer of that capacity.
        for (const std::uint32_t capacity : {0u, 1u, 16u, 100u, 4096u}) {
            for (const std::uint32_t block : {0u, 1u, 15u, 16u, 333u, 2000u}) {
                SCOPED_TRACE(testing::Message() << region.start << "-" << region.end << " capacity "
                                                << capacity << " block " << block);
                stream::MemoryInput archive(file.data(), file.size());
                stream::PositionedInput view(archive, region.start, region.end);
                const std::string expected =
                    region.start < file.size()
                        ? file.substr(region.start, region.end - region.start)
                        : std::string();
                if (capacity == 0) {
                    EXPECT_EQ(readAll(view, block), expected);
                } else {
                    stream::ReadAheadInput buffered(view, capacity);
                    EXPECT_EQ(readAll(buffered, block), expected);
                }
                EXPECT_EQ(view.tell(), region.start + expected.size());
                EXPECT_EQ(view.size(), file.size());
            }
        }
    }
}

// A view's read-ahead takes the bytes another reader read already, and reads on after them.
TEST(PositionedInput, ReadsOnAfterPreloadedBytes) {
    const std::string file = numbered(500);
    stream::MemoryInput archive(file.data(), file.size());
    stream::PositionedInput view(archive, 100, 400);
    stream::ReadAheadInput buffered(view, 64);
    buffered.preload("XYZ", 3);
    EXPECT_EQ(readAll(buffered, 7), "XYZ" + file.substr(103, 297));
    // No more than the buffer holds.
    stream::PositionedInput other(archive, 10, 20);
    stream::ReadAheadInput small(other, 2);
    small.preload("PQRS", 4);
    EXPECT_EQ(readAll(small, 0), "PQ" + file.substr(12, 8));
}

TEST(PositionedInput, ViewsOfOneFileReadInTurnsEachFromItsOwnPosition) {
    testsupport::TempDir dir;
    const std::string file = numbered(200000);
    testsupport::writeFile(dir.native() / "archive.bin", file);
    stream::FileInput archive(dir.path("archive.bin"));
    stream::PositionedInput firstView(archive, 10, 150000);
    stream::ReadAheadInput first(firstView, 4096);
    stream::PositionedInput second(archive, 120000, stream::PositionedInput::NO_END);
    std::string fromFirst;
    std::string fromSecond;
    std::string block(3000, '\0');
    for (;;) {
        const std::uint32_t a = first.read(&block[0], 3000);
        fromFirst.append(block, 0, a);
        const std::uint32_t b = second.read(&block[0], 1000);
        fromSecond.append(block, 0, b);
        if (a == 0 && b == 0) break;
    }
    EXPECT_TRUE(fromFirst == file.substr(10, 150000 - 10));
    EXPECT_TRUE(fromSecond == file.substr(120000));
    // At and beyond the end of the file a positioned read finds nothing, without failing.
    char byte = 0;
    EXPECT_EQ(archive.readAt(file.size(), &byte, 1), 0u);
    EXPECT_EQ(archive.readAt(file.size() + 100, &byte, 1), 0u);
    EXPECT_EQ(archive.readAt(file.size() - 1, &byte, 1), 1u);
    EXPECT_EQ(byte, file.back());
}

}  // namespace
