// See extra_field.h. Every read below is bounded by the block it belongs to.
#include "zip/extra_field.h"

#include "io/file_time.h"
#include "zip/zip_format.h"

namespace format {
namespace zip {

namespace {

// A block's header: its 16-bit id and its 16-bit data size.
constexpr std::size_t BLOCK_HEADER = 4;

// NTFS block: 4 reserved bytes, then attributes as (16-bit tag, 16-bit size, data); tag 1
// holds the modification, access and creation FILETIMEs, 8 bytes each.
constexpr std::size_t NTFS_RESERVED = 4;
constexpr std::uint16_t NTFS_TIMES_TAG = 1;
constexpr std::size_t NTFS_TIMES_SIZE = 24;

// UT block: a flags byte, then a signed 32-bit Unix time per flag bit set, in bit order (the
// central copy of the block has the modification time only, whatever the flags say).
constexpr std::uint8_t UT_MODIFICATION = 0x01;
constexpr std::uint8_t UT_ACCESS = 0x02;

// Seconds from the FILETIME epoch (1601) to the Unix one (1970), and FILETIME units a second,
// signed: a UT time may lie before 1970.
constexpr auto UNIX_EPOCH_SECONDS = static_cast<std::int64_t>(io::SECONDS_1601_TO_1970);
constexpr auto TICKS_PER_SECOND = static_cast<std::int64_t>(io::TICKS_PER_SECOND);

// Little-endian reads over one block; `at` only ever moves forward within it.
class BlockReader {
public:
    explicit BlockReader(std::string_view data) : data_(data) {}

    bool has(std::size_t count) const { return data_.size() - at_ >= count; }
    std::uint64_t read(std::size_t width) {
        std::uint64_t value = 0;
        for (std::size_t i = 0; i < width; ++i)
            value |= std::uint64_t{static_cast<unsigned char>(data_[at_ + i])} << (8 * i);
        at_ += width;
        return value;
    }
    void skip(std::size_t count) { at_ += count; }

private:
    std::string_view data_;
    std::size_t at_ = 0;
};

std::uint64_t fromUnixSeconds(std::int32_t seconds) {
    // From 1901 to 2038: always after 1601, so never negative.
    return static_cast<std::uint64_t>((UNIX_EPOCH_SECONDS + seconds) * TICKS_PER_SECOND);
}

bool readNtfsTimes(std::string_view data, ExactTimes& times) {
    BlockReader block(data);
    if (!block.has(NTFS_RESERVED)) return false;
    block.skip(NTFS_RESERVED);
    while (block.has(BLOCK_HEADER)) {
        const auto tag = static_cast<std::uint16_t>(block.read(2));
        const auto size = static_cast<std::size_t>(block.read(2));
        if (!block.has(size)) return false;
        if (tag != NTFS_TIMES_TAG) {
            block.skip(size);
            continue;
        }
        if (size != NTFS_TIMES_SIZE) return false;
        std::optional<std::uint64_t>* slots[] = {&times.modification, &times.access,
                                                 &times.creation};
        for (std::optional<std::uint64_t>* slot : slots) {
            const std::uint64_t value = block.read(8);
            if (value != 0) *slot = value;
        }
        return true;
    }
    return false;
}

bool readUnixTimes(std::string_view data, ExactTimes& times) {
    BlockReader block(data);
    if (!block.has(1)) return false;
    const auto flags = static_cast<std::uint8_t>(block.read(1));
    if ((flags & UT_MODIFICATION) == 0 || !block.has(4)) return false;
    times.modification = fromUnixSeconds(static_cast<std::int32_t>(block.read(4)));
    if ((flags & UT_ACCESS) != 0 && block.has(4))
        times.access = fromUnixSeconds(static_cast<std::int32_t>(block.read(4)));
    return true;
}

}  // namespace

std::optional<std::string_view> findExtraBlock(const std::string& extraField, std::uint16_t id) {
    BlockReader field(extraField);
    std::size_t at = 0;
    while (field.has(BLOCK_HEADER)) {
        const auto blockId = static_cast<std::uint16_t>(field.read(2));
        const auto size = static_cast<std::size_t>(field.read(2));
        at += BLOCK_HEADER;
        if (!field.has(size)) return std::nullopt;
        if (blockId == id) return std::string_view(extraField).substr(at, size);
        field.skip(size);
        at += size;
    }
    return std::nullopt;
}

bool readZip64(const std::string& extraField, const Zip64Wanted& wanted, Zip64Values& values) {
    const std::optional<std::string_view> data = findExtraBlock(extraField, EXTRA_ZIP64);
    if (!data) return false;
    const std::size_t needed = (wanted.uncompressedSize ? 8 : 0) + (wanted.compressedSize ? 8 : 0) +
                               (wanted.localHeaderOffset ? 8 : 0) +
                               (wanted.diskNumberStart ? 4 : 0);
    BlockReader block(*data);
    if (!block.has(needed)) return false;
    if (wanted.uncompressedSize) values.uncompressedSize = block.read(8);
    if (wanted.compressedSize) values.compressedSize = block.read(8);
    if (wanted.localHeaderOffset) values.localHeaderOffset = block.read(8);
    if (wanted.diskNumberStart) values.diskNumberStart = static_cast<std::uint32_t>(block.read(4));
    return true;
}

ExactTimes readExactTimes(const std::string& extraField) {
    ExactTimes times;
    if (const std::optional<std::string_view> ntfs = findExtraBlock(extraField, EXTRA_NTFS)) {
        ExactTimes fromNtfs;
        if (readNtfsTimes(*ntfs, fromNtfs) && fromNtfs.modification) return fromNtfs;
    }
    if (const std::optional<std::string_view> unixTime =
            findExtraBlock(extraField, EXTRA_UNIX_TIME))
        readUnixTimes(*unixTime, times);
    return times;
}

}  // namespace zip
}  // namespace format
