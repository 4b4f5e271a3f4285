#pragma once
// Test-only: builds small ZIP archives byte by byte, field by field, so that the reader's
// tests can make every shape a hostile or unusual archive may have. Entries are stored, or
// "deflated" as one stored Deflate block, which needs no compressor. The CRC-32 is the plain
// bitwise definition, independent of the system's table-driven one.

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace testzip {

inline std::uint32_t crc32(const std::string& bytes) {
    std::uint32_t crc = 0xFFFFFFFF;
    for (unsigned char byte : bytes) {
        crc ^= byte;
        for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// One Deflate block of type 0 (stored) marked as the last block; data up to 65,535 bytes.
inline std::string storedDeflateBlock(const std::string& data) {
    const auto length = static_cast<std::uint16_t>(data.size());
    std::string block;
    block += '\x01';  // BFINAL = 1, BTYPE = 00, then padding to the byte boundary
    block += static_cast<char>(length & 0xFF);
    block += static_cast<char>(length >> 8);
    block += static_cast<char>(~length & 0xFF);
    block += static_cast<char>((~length >> 8) & 0xFF);
    return block + data;
}

// 2021-06-15 12:34:56 as the MS-DOS fields store it.
constexpr std::uint16_t DOS_DATE = ((2021 - 1980) << 9) | (6 << 5) | 15;
constexpr std::uint16_t DOS_TIME = (12 << 11) | (34 << 5) | (56 / 2);

struct Entry {
    Entry(std::string name, std::string data, std::uint16_t method = 0, std::uint16_t flags = 0,
          std::uint16_t versionNeeded = 20)
        : name(std::move(name)),
          data(std::move(data)),
          method(method),
          flags(flags),
          versionNeeded(versionNeeded) {}

    std::string name;
    std::string data;          // uncompressed content
    std::uint16_t method = 0;  // 0 stored, 8 one stored Deflate block; others: data as is
    std::uint16_t flags = 0;   // bit 3 moves CRC and sizes behind the data
    std::uint16_t versionNeeded = 20;
    std::uint16_t modDate = DOS_DATE;
    std::uint16_t modTime = DOS_TIME;
    std::optional<std::uint32_t> crc;                // default: the CRC-32 of data
    std::optional<std::uint32_t> uncompressedSize;   // default: the size of data
    std::optional<std::uint16_t> localMethod;        // default: method
    std::optional<std::uint16_t> localModDate;       // default: modDate
    std::optional<std::uint16_t> localModTime;       // default: modTime
    std::optional<std::uint32_t> localHeaderOffset;  // default: where it was written
    std::optional<std::string> packed;               // compressed bytes given as they are
    std::string localExtra;                          // the local header's extra field
    std::string centralExtra;                        // the central header's extra field
    std::uint16_t versionMadeBy = 20;  // MS-DOS, 2.0; the high byte is the writer's system
    // Sizes and offset marked 0xFFFFFFFF and given in ZIP64 fields instead (local: both
    // sizes; central: both sizes and the offset), ahead of the extra fields above.
    bool zip64 = false;
};

struct Options {
    std::string prefix;                 // bytes before the archive (a stub)
    bool offsetsFromFileStart = false;  // offsets adjusted to the whole file
    std::uint16_t diskNumber = 0;
    std::optional<std::uint16_t> totalEntries;  // default: the number of entries
    std::string comment;
    // A ZIP64 end record and its locator before the end record, whose counts, size and offset
    // then all hold the ZIP64 mark.
    bool zip64 = false;
    std::uint32_t zip64DiskNumber = 0;
    std::uint32_t zip64TotalDisks = 1;
};

class Writer {
public:
    void u8(std::uint8_t v) { out += static_cast<char>(v); }
    void u16(std::uint16_t v) { u8(v & 0xFF), u8(v >> 8); }
    void u32(std::uint32_t v) { u16(v & 0xFFFF), u16(v >> 16); }
    void u64(std::uint64_t v) {
        u32(static_cast<std::uint32_t>(v)), u32(static_cast<std::uint32_t>(v >> 32));
    }
    void bytes(const std::string& s) { out += s; }
    std::string out;
};

inline std::string compressedData(const Entry& entry) {
    if (entry.packed) return *entry.packed;
    return entry.method == 8 ? storedDeflateBlock(entry.data) : entry.data;
}

// One extra-field block: id, data size, data.
inline std::string extraBlock(std::uint16_t id, const std::string& data) {
    Writer w;
    w.u16(id);
    w.u16(static_cast<std::uint16_t>(data.size()));
    w.bytes(data);
    return w.out;
}

// The ZIP64 block with the given 64-bit values, in their order.
inline std::string zip64Block(std::initializer_list<std::uint64_t> values) {
    Writer w;
    for (std::uint64_t v : values) w.u64(v);
    return extraBlock(0x0001, w.out);
}

// The whole file: prefix, local headers with data, central directory, (ZIP64 end record and
// locator,) end record.
inline std::string build(const std::vector<Entry>& entries, const Options& options = {}) {
    Writer w;
    w.bytes(options.prefix);
    const std::uint32_t base =
        options.offsetsFromFileStart ? 0 : static_cast<std::uint32_t>(options.prefix.size());
    std::vector<std::uint32_t> offsets;
    for (const Entry& e : entries) {
        const std::string packed = compressedData(e);
        const std::uint32_t crc = e.crc.value_or(crc32(e.data));
        const std::uint32_t size =
            e.uncompressedSize.value_or(static_cast<std::uint32_t>(e.data.size()));
        const bool descriptor = (e.flags & 0x0008) != 0;
        offsets.push_back(static_cast<std::uint32_t>(w.out.size()) - base);
        w.u32(0x04034B50);
        w.u16(e.versionNeeded);
        w.u16(e.flags);
        w.u16(e.localMethod.value_or(e.method));
        w.u16(e.localModTime.value_or(e.modTime));
        w.u16(e.localModDate.value_or(e.modDate));
        w.u32(descriptor ? 0 : crc);
        const std::string localExtra =
            (e.zip64 ? zip64Block({descriptor ? 0 : size, descriptor ? 0 : packed.size()}) : "") +
            e.localExtra;
        w.u32(e.zip64 ? 0xFFFFFFFF : descriptor ? 0 : static_cast<std::uint32_t>(packed.size()));
        w.u32(e.zip64 ? 0xFFFFFFFF : descriptor ? 0 : size);
        w.u16(static_cast<std::uint16_t>(e.name.size()));
        w.u16(static_cast<std::uint16_t>(localExtra.size()));
        w.bytes(e.name);
        w.bytes(localExtra);
        w.bytes(packed);
        if (descriptor) {
            w.u32(0x08074B50);
            w.u32(crc);
            if (e.zip64) {  // the 64-bit form
                w.u64(packed.size());
                w.u64(size);
            } else {
                w.u32(static_cast<std::uint32_t>(packed.size()));
                w.u32(size);
            }
        }
    }
    const std::uint32_t directoryStart = static_cast<std::uint32_t>(w.out.size());
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const Entry& e = entries[i];
        w.u32(0x02014B50);
        w.u16(e.versionMadeBy);
        w.u16(e.versionNeeded);
        w.u16(e.flags);
        w.u16(e.method);
        w.u16(e.modTime);
        w.u16(e.modDate);
        const std::uint32_t packedSize = static_cast<std::uint32_t>(compressedData(e).size());
        const std::uint32_t size =
            e.uncompressedSize.value_or(static_cast<std::uint32_t>(e.data.size()));
        const std::uint32_t offset = e.localHeaderOffset.value_or(offsets[i]);
        const std::string centralExtra =
            (e.zip64 ? zip64Block({size, packedSize, offset}) : "") + e.centralExtra;
        w.u32(e.crc.value_or(crc32(e.data)));
        w.u32(e.zip64 ? 0xFFFFFFFF : packedSize);
        w.u32(e.zip64 ? 0xFFFFFFFF : size);
        w.u16(static_cast<std::uint16_t>(e.name.size()));
        w.u16(static_cast<std::uint16_t>(centralExtra.size()));
        w.u16(0);  // comment length
        w.u16(0);  // disk number start
        w.u16(0);  // internal attributes
        w.u32(0);  // external attributes
        w.u32(e.zip64 ? 0xFFFFFFFF : offset);
        w.bytes(e.name);
        w.bytes(centralExtra);
    }
    const std::uint32_t directoryEnd = static_cast<std::uint32_t>(w.out.size());
    const auto count = static_cast<std::uint16_t>(entries.size());
    if (options.zip64) {
        const std::uint32_t recordAt = static_cast<std::uint32_t>(w.out.size());
        w.u32(0x06064B50);
        w.u64(44);  // the bytes after this size field
        w.u16(45);  // made by: MS-DOS, 4.5
        w.u16(45);  // needed: 4.5
        w.u32(options.zip64DiskNumber);
        w.u32(options.zip64DiskNumber);
        w.u64(entries.size());
        w.u64(entries.size());
        w.u64(directoryEnd - directoryStart);
        w.u64(directoryStart - base);
        w.u32(0x07064B50);
        w.u32(0);  // disk of the ZIP64 end record
        w.u64(recordAt - base);
        w.u32(options.zip64TotalDisks);
    }
    w.u32(0x06054B50);
    w.u16(options.diskNumber);
    w.u16(options.diskNumber);
    w.u16(options.zip64 ? 0xFFFF : options.totalEntries.value_or(count));
    w.u16(options.zip64 ? 0xFFFF : options.totalEntries.value_or(count));
    w.u32(options.zip64 ? 0xFFFFFFFF : directoryEnd - directoryStart);
    w.u32(options.zip64 ? 0xFFFFFFFF : directoryStart - base);
    w.u16(static_cast<std::uint16_t>(options.comment.size()));
    w.bytes(options.comment);
    return w.out;
}

}  // namespace testzip
