#pragma once
// Test-only: a ZIP64 archive beyond 4 GiB written as a sparse file, field by field: a stored
// entry of 5 GiB of zeros (the hole of the file), then a small entry whose local header lies
// beyond 4 GiB, the central directory (beyond 4 GiB too), the ZIP64 end record, its locator
// and the end record. Offsets count from the archive's first byte, which follows `prefix`.
// Only the headers take disk space; whoever extracts it writes the 5 GiB for real.

#include <cstdint>
#include <fstream>
#include <initializer_list>
#include <string>

namespace testsupport {

constexpr std::uint64_t LARGE_ENTRY_SIZE = std::uint64_t{5} << 30;
// Python's zlib.crc32 over 5 GiB of zero bytes.
constexpr std::uint32_t LARGE_ENTRY_CRC = 0x193838C3;
const char* const LARGE_ENTRY_NAME = "big.bin";
const char* const SMALL_ENTRY_NAME = "after.txt";
const char* const SMALL_ENTRY_DATA = "after";
// The small entry's CRC-32, from Python's zlib.crc32(b"after").
constexpr std::uint32_t SMALL_ENTRY_CRC = 0x89444E41;

namespace largezip {

inline void put(std::string& out, std::uint64_t value, int width) {
    for (int i = 0; i < width; ++i) out += static_cast<char>(value >> (8 * i));
}

inline std::string zip64Block(std::initializer_list<std::uint64_t> values) {
    std::string block;
    put(block, 0x0001, 2);
    put(block, values.size() * 8, 2);
    for (std::uint64_t v : values) put(block, v, 8);
    return block;
}

inline std::string localHeader(const std::string& name, std::uint32_t crc, std::uint32_t size32,
                               const std::string& extra) {
    std::string h;
    put(h, 0x04034B50, 4);
    put(h, 45, 2);      // version needed: 4.5
    put(h, 0, 2);       // flags
    put(h, 0, 2);       // stored
    put(h, 0x6000, 2);  // 12:00:00
    put(h, 0x52CF, 2);  // 2021-06-15
    put(h, crc, 4);
    put(h, size32, 4);  // compressed
    put(h, size32, 4);  // uncompressed
    put(h, name.size(), 2);
    put(h, extra.size(), 2);
    return h + name + extra;
}

inline std::string centralHeader(const std::string& name, std::uint32_t crc, std::uint32_t size32,
                                 std::uint32_t offset32, const std::string& extra) {
    std::string h;
    put(h, 0x02014B50, 4);
    put(h, 45, 2);  // made by: MS-DOS, 4.5
    put(h, 45, 2);  // needed: 4.5
    put(h, 0, 2);
    put(h, 0, 2);
    put(h, 0x6000, 2);
    put(h, 0x52CF, 2);
    put(h, crc, 4);
    put(h, size32, 4);
    put(h, size32, 4);
    put(h, name.size(), 2);
    put(h, extra.size(), 2);
    put(h, 0, 2);  // comment length
    put(h, 0, 2);  // disk
    put(h, 0, 2);  // internal attributes
    put(h, 0, 4);  // external attributes
    put(h, offset32, 4);
    return h + name + extra;
}

}  // namespace largezip

// Writes prefix + the archive to path; answers false when the file could not be written.
inline bool writeLargeZip(const std::string& path, const std::string& prefix) {
    using namespace largezip;
    const std::uint64_t base = prefix.size();
    const std::string big = localHeader(LARGE_ENTRY_NAME, LARGE_ENTRY_CRC, 0xFFFFFFFF,
                                        zip64Block({LARGE_ENTRY_SIZE, LARGE_ENTRY_SIZE}));
    const std::uint64_t smallAt = big.size() + LARGE_ENTRY_SIZE;
    const std::string small =
        localHeader(SMALL_ENTRY_NAME, SMALL_ENTRY_CRC, 5, "") + SMALL_ENTRY_DATA;
    const std::uint64_t directoryAt = smallAt + small.size();
    const std::string directory =
        centralHeader(LARGE_ENTRY_NAME, LARGE_ENTRY_CRC, 0xFFFFFFFF, 0,
                      zip64Block({LARGE_ENTRY_SIZE, LARGE_ENTRY_SIZE})) +
        centralHeader(SMALL_ENTRY_NAME, SMALL_ENTRY_CRC, 5, 0xFFFFFFFF, zip64Block({smallAt}));
    const std::uint64_t zip64EndAt = directoryAt + directory.size();
    std::string end;
    put(end, 0x06064B50, 4);
    put(end, 44, 8);  // bytes after this field
    put(end, 45, 2);
    put(end, 45, 2);
    put(end, 0, 4);
    put(end, 0, 4);
    put(end, 2, 8);
    put(end, 2, 8);
    put(end, directory.size(), 8);
    put(end, directoryAt, 8);
    put(end, 0x07064B50, 4);  // locator
    put(end, 0, 4);
    put(end, zip64EndAt, 8);
    put(end, 1, 4);
    put(end, 0x06054B50, 4);  // end record, every field marked
    put(end, 0, 2);
    put(end, 0, 2);
    put(end, 0xFFFF, 2);
    put(end, 0xFFFF, 2);
    put(end, 0xFFFFFFFF, 4);
    put(end, 0xFFFFFFFF, 4);
    put(end, 0, 2);

    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << prefix << big;
    out.seekp(static_cast<std::streamoff>(base + smallAt));  // the 5 GiB stay a hole
    out << small << directory << end;
    out.close();
    return static_cast<bool>(out);
}

}  // namespace testsupport
