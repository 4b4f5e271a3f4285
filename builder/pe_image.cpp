// Editing the resource section of a PE32 file. When the resource section is the last one it is
// rewritten in place; otherwise (the linker places relocations after it) a new last section
// takes the tree and the old one stays in the file unused, renamed so that tools listing
// sections do not show two resource sections.
#include "builder/pe_image.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "builder/bytes.h"

namespace builder {

namespace {

const char* const HEADERS = "executable headers";
constexpr std::uint32_t DOS_SIGNATURE = 0x5A4D;     // "MZ"
constexpr std::uint32_t PE_SIGNATURE = 0x00004550;  // "PE\0\0"
constexpr std::uint16_t MACHINE_I386 = 0x014C;
constexpr std::uint16_t PE32_MAGIC = 0x010B;
constexpr std::uint32_t COFF_HEADER_SIZE = 20;
constexpr std::uint32_t SECTION_HEADER_SIZE = 40;
// Offsets in the PE32 optional header.
constexpr std::uint32_t FILE_ALIGNMENT = 36;
constexpr std::uint32_t SECTION_ALIGNMENT = 32;
constexpr std::uint32_t SIZE_OF_IMAGE = 56;
constexpr std::uint32_t SIZE_OF_HEADERS = 60;
constexpr std::uint32_t CHECKSUM = 64;
constexpr std::uint32_t DIRECTORY_COUNT = 92;
constexpr std::uint32_t DIRECTORIES = 96;
constexpr unsigned RESOURCE_DIRECTORY = 2;
constexpr unsigned CERTIFICATE_DIRECTORY = 4;
// Section characteristics of a resource section: initialised data, readable.
constexpr std::uint32_t RESOURCE_SECTION_FLAGS = 0x40000040;
// The alignments the format allows: the file's a power of two from 512 bytes to 64 KiB, the
// sections' a power of two no smaller than it.
constexpr std::uint32_t MIN_FILE_ALIGNMENT = 512;
constexpr std::uint32_t MAX_FILE_ALIGNMENT = 64 * 1024;
// Addresses and file offsets of a PE32 image are 32-bit fields.
constexpr std::uint64_t FIELD_LIMIT = std::uint64_t{1} << 32;

bool isPowerOfTwo(std::uint32_t value) {
    return value != 0 && (value & (value - 1)) == 0;
}

// The value rounded up to the alignment, in 64 bits: refused when it leaves a 32-bit field.
std::uint32_t alignedField(std::uint64_t value, std::uint32_t alignment) {
    const std::uint64_t aligned = (value + alignment - 1) / alignment * alignment;
    if (aligned >= FIELD_LIMIT) throw FormatError("the image would grow beyond 4 GiB");
    return static_cast<std::uint32_t>(aligned);
}

std::uint32_t peHeaderOffset(const std::string& file) {
    if (readU16(file, 0, HEADERS) != DOS_SIGNATURE)
        throw FormatError("not a Windows executable (no MZ header)");
    std::uint32_t offset = readU32(file, 0x3C, HEADERS);
    if (readU32(file, offset, HEADERS) != PE_SIGNATURE)
        throw FormatError("not a Windows executable (no PE header)");
    return offset;
}

}  // namespace

PeImage::PeImage(std::string file) : image_(std::move(file)) {
    std::uint32_t pe = peHeaderOffset(image_);
    if (readU16(image_, pe + 4, HEADERS) != MACHINE_I386)
        throw FormatError("not a 32-bit x86 executable");
    sectionCount_ = readU16(image_, pe + 6, HEADERS);
    std::uint16_t optionalSize = readU16(image_, pe + 20, HEADERS);
    optionalHeader_ = pe + 4 + COFF_HEADER_SIZE;
    if (readU16(image_, optionalHeader_, HEADERS) != PE32_MAGIC)
        throw FormatError("not a PE32 executable");
    fileAlignment_ = readU32(image_, optionalHeader_ + FILE_ALIGNMENT, HEADERS);
    sectionAlignment_ = readU32(image_, optionalHeader_ + SECTION_ALIGNMENT, HEADERS);
    directoryCount_ = readU32(image_, optionalHeader_ + DIRECTORY_COUNT, HEADERS);
    if (!isPowerOfTwo(fileAlignment_) || fileAlignment_ < MIN_FILE_ALIGNMENT ||
        fileAlignment_ > MAX_FILE_ALIGNMENT)
        throw FormatError("damaged optional header (file alignment " +
                          std::to_string(fileAlignment_) +
                          ", not a power of two from 512 to 65536)");
    if (!isPowerOfTwo(sectionAlignment_) || sectionAlignment_ < fileAlignment_)
        throw FormatError("damaged optional header (section alignment " +
                          std::to_string(sectionAlignment_) +
                          ", not a power of two at least the file alignment)");
    // Counted in 64 bits: a count near 2^32 must not wrap into a small size.
    if (directoryCount_ <= CERTIFICATE_DIRECTORY ||
        DIRECTORIES + std::uint64_t{directoryCount_} * 8 > optionalSize)
        throw FormatError("damaged optional header (" + std::to_string(directoryCount_) +
                          " data directories)");
    sectionTable_ = optionalHeader_ + optionalSize;
    requireRange(image_, sectionTable_, std::uint64_t{sectionCount_} * SECTION_HEADER_SIZE,
                 HEADERS);
    // The headers, section table included, lie within the file.
    const std::uint32_t headersSize = readU32(image_, optionalHeader_ + SIZE_OF_HEADERS, HEADERS);
    if (headersSize > image_.size() ||
        headersSize < sectionTable_ + std::uint64_t{sectionCount_} * SECTION_HEADER_SIZE)
        throw FormatError("damaged optional header (headers of " + std::to_string(headersSize) +
                          " bytes)");
    // A section without data in the file has no place in it either: its offset is not used.
    for (const Section& section : sections())
        if (section.rawSize) requireRange(image_, section.rawOffset, section.rawSize, "section");
    dropOverlay();
}

// Lists the sections in table order, so a position in the list is also the section's number in the
// table. The header offsets 8, 12, 16 and 20 fill the struct's remaining fields in their declared
// order.
std::vector<PeImage::Section> PeImage::sections() const {
    std::vector<Section> list;
    for (std::uint32_t i = 0; i < sectionCount_; ++i) {
        std::uint32_t header = sectionTable_ + i * SECTION_HEADER_SIZE;
        list.push_back(
            {header, readU32(image_, header + 8, HEADERS), readU32(image_, header + 12, HEADERS),
             readU32(image_, header + 16, HEADERS), readU32(image_, header + 20, HEADERS)});
    }
    return list;
}

// An entry is 8 bytes, address then size, so callers add 4 to reach the size. Entry 2 stands at 96
// + 16 = 112 in the optional header.
std::uint32_t PeImage::dataDirectoryOffset(unsigned index) const {
    return optionalHeader_ + DIRECTORIES + index * 8;
}

void PeImage::dropOverlay() {
    // Starting from the header size keeps the headers even if no section has data. Headers of
    // 0x400 and a section of 0x200 bytes at 0x400 give an end of 0x600.
    std::uint32_t end = readU32(image_, optionalHeader_ + SIZE_OF_HEADERS, HEADERS);
    for (const Section& section : sections())
        if (section.rawSize) end = std::max(end, section.rawOffset + section.rawSize);
    // A signature lives after the image; once the file changes it no longer matches anyway.
    putU32(image_, dataDirectoryOffset(CERTIFICATE_DIRECTORY), 0);
    putU32(image_, dataDirectoryOffset(CERTIFICATE_DIRECTORY) + 4, 0);
    if (end < image_.size()) image_.resize(end);
}

int PeImage::resourceSectionIndex() const {
    std::uint32_t rva = readU32(image_, dataDirectoryOffset(RESOURCE_DIRECTORY), HEADERS);
    if (rva == 0) return -1;
    std::vector<Section> list = sections();
    for (size_t i = 0; i < list.size(); ++i)
        if (rva >= list[i].virtualAddress &&
            rva < std::uint64_t{list[i].virtualAddress} +
                      std::max(list[i].virtualSize, list[i].rawSize))
            return static_cast<int>(i);
    throw FormatError("resource directory outside every section");
}

ResourceTable PeImage::resources() const {
    int index = resourceSectionIndex();
    if (index < 0) return {};
    const Section section = sections()[index];
    std::uint32_t rva = readU32(image_, dataDirectoryOffset(RESOURCE_DIRECTORY), HEADERS);
    // The directory need not open its section: with the section at 0x5000 and the directory at
    // 0x5010, parsing starts 0x10 bytes into the raw data. The address goes along to the parser
    // because the tree's data entries hold image addresses, not offsets within the tree.
    std::uint32_t skip = rva - section.virtualAddress;
    if (skip >= section.rawSize) throw FormatError("resource directory outside its section's data");
    return ResourceTable::parse(image_.substr(section.rawOffset + skip, section.rawSize - skip),
                                rva);
}

void PeImage::setResources(const ResourceTable& table) {
    std::vector<Section> list = sections();
    int index = resourceSectionIndex();
    auto lastByAddress = std::max_element(
        list.begin(), list.end(),
        [](const Section& a, const Section& b) { return a.virtualAddress < b.virtualAddress; });
    bool inPlace = index >= 0 && list.begin() + index == lastByAddress &&
                   list[index].rawOffset + list[index].rawSize == image_.size();
    const std::uint32_t headersSize = readU32(image_, optionalHeader_ + SIZE_OF_HEADERS, HEADERS);
    // Where the sections' addresses end: a new section goes after all of them, not only after
    // the one that starts last, and never at address 0, which reads as "no resources".
    std::uint64_t addressEnd = headersSize;
    for (const Section& section : list)
        addressEnd = std::max(addressEnd, std::uint64_t{section.virtualAddress} +
                                              std::max(section.virtualSize, section.rawSize));

    std::uint32_t header;
    std::uint32_t rva;
    std::uint32_t rawOffset;
    if (inPlace) {
        // The section is cut off and written again from its start, and may grow: that is
        // only sound when nothing else, the headers included, lies in its data or after its
        // address.
        const Section& resource = list[index];
        if (resource.rawSize != 0 && resource.rawOffset < headersSize)
            throw FormatError("the resource section's data overlaps the executable headers");
        if (resource.virtualAddress < headersSize)
            throw FormatError("the resource section's address overlaps the executable headers");
        for (size_t i = 0; i < list.size(); ++i) {
            if (static_cast<int>(i) == index) continue;
            if (list[i].rawSize != 0 &&
                std::uint64_t{list[i].rawOffset} + list[i].rawSize > resource.rawOffset)
                throw FormatError("the resource section's data overlaps another section");
            if (std::uint64_t{list[i].virtualAddress} +
                    std::max(list[i].virtualSize, list[i].rawSize) >
                resource.virtualAddress)
                throw FormatError("the resource section's addresses overlap another section");
        }
        header = list[index].headerOffset;
        rva = list[index].virtualAddress;
        rawOffset = list[index].rawOffset;
    } else {
        header = sectionTable_ + sectionCount_ * SECTION_HEADER_SIZE;
        std::uint32_t headersEnd = headersSize;
        for (const Section& section : list)
            if (section.rawSize) headersEnd = std::min(headersEnd, section.rawOffset);
        if (header + SECTION_HEADER_SIZE > headersEnd)
            throw FormatError("no room for another section header");
        if (index >= 0) image_.replace(list[index].headerOffset, 8, ".oldrsrc", 8);
        rva = alignedField(addressEnd, sectionAlignment_);
        rawOffset = alignedField(image_.size(), fileAlignment_);
        std::string name(".rsrc\0\0\0", 8);
        image_.replace(header, 8, name);
        for (std::uint32_t field = 24; field < 36; field += 4) putU32(image_, header + field, 0);
        putU32(image_, header + 36, RESOURCE_SECTION_FLAGS);
        putU16(image_, optionalHeader_ - COFF_HEADER_SIZE + 2, ++sectionCount_);
    }

    std::string data = table.build(rva);
    std::uint32_t virtualSize = static_cast<std::uint32_t>(data.size());
    data.resize(alignedField(data.size(), fileAlignment_), '\0');
    if (std::uint64_t{rawOffset} + data.size() >= FIELD_LIMIT ||
        std::uint64_t{rva} + data.size() >= FIELD_LIMIT)
        throw FormatError("the image would grow beyond 4 GiB");
    image_.resize(rawOffset, '\0');
    image_ += data;

    putU32(image_, header + 8, virtualSize);
    putU32(image_, header + 12, rva);
    putU32(image_, header + 16, static_cast<std::uint32_t>(data.size()));
    putU32(image_, header + 20, rawOffset);
    putU32(image_, dataDirectoryOffset(RESOURCE_DIRECTORY), rva);
    putU32(image_, dataDirectoryOffset(RESOURCE_DIRECTORY) + 4, virtualSize);

    std::uint64_t imageEnd = 0;
    for (const Section& section : sections())
        imageEnd = std::max(imageEnd, std::uint64_t{section.virtualAddress} +
                                          std::max(section.virtualSize, section.rawSize));
    putU32(image_, optionalHeader_ + SIZE_OF_IMAGE, alignedField(imageEnd, sectionAlignment_));
}

namespace {

// The sum of the four 16-bit lanes of a 64-bit value.
std::uint64_t laneSum(std::uint64_t lanes) {
    return (lanes & 0xFFFF) + (lanes >> 16 & 0xFFFF) + (lanes >> 32 & 0xFFFF) + (lanes >> 48);
}

}  // namespace

// Gives the piece's share of the file's total, whatever the other pieces hold, so remove() takes
// away exactly what add() put in for the same bytes and position.
std::uint64_t PeChecksum::wordSum(std::uint64_t position, const void* bytes, size_t count) {
    const auto* data = static_cast<const std::uint8_t*>(bytes);
    std::uint64_t sum = 0;
    size_t i = 0;
    // A first byte at an odd position is the high byte of a word begun earlier; taking it alone
    // makes the rest start even.
    if (count != 0 && (position & 1) != 0) sum += std::uint64_t{data[i++]} << 8;
    // From an even position on, eight bytes at a time (read little-endian, as both builds
    // run): the words' low bytes go to the 16-bit lanes of one sum, their high bytes to those
    // of another. A lane takes 256 bytes of at most 255 before it could overflow.
    constexpr std::uint64_t LOW_BYTES = 0x00FF00FF00FF00FFull;
    constexpr int ADDS_PER_LANE = 256;
    static_assert(ADDS_PER_LANE * 0xFF <= 0xFFFF, "a 16-bit lane must hold its additions");
    while (count - i >= 8) {
        std::uint64_t low = 0;
        std::uint64_t high = 0;
        for (int k = 0; k < ADDS_PER_LANE && count - i >= 8; ++k, i += 8) {
            std::uint64_t eight;
            std::memcpy(&eight, data + i, 8);
            low += eight & LOW_BYTES;
            high += eight >> 8 & LOW_BYTES;
        }
        // Bytes 0x61 0x62 put 0x61 in a low lane and 0x62 in a high one: 0x61 + 0x6200 = 0x6261.
        sum += laneSum(low) + (laneSum(high) << 8);
    }
    // Up to seven bytes remain; a last one at an even position counts as a low byte, as if a zero
    // followed.
    for (; i < count; ++i) sum += std::uint64_t{data[i]} << (((position + i) & 1) * 8);
    return sum;
}

// Subtracting 1 before the modulo and adding it after maps multiples of 0xFFFF to 0xFFFF instead
// of 0: 0xFFFF stays, 0x10000 becomes 1. The length is added after folding, so the result can
// exceed 16 bits.
std::uint32_t PeChecksum::value(std::uint64_t length) const {
    // Image-help's running fold gives 0 only while every word is zero.
    const std::uint64_t folded = total_ == 0 ? 0 : (total_ - 1) % 0xFFFF + 1;
    return static_cast<std::uint32_t>(folded + length);
}

std::uint32_t PeImage::checksumOffset(const std::string& file) {
    return peHeaderOffset(file) + 4 + COFF_HEADER_SIZE + CHECKSUM;
}

void PeImage::updateChecksum(std::string& file) {
    const std::uint32_t offset = checksumOffset(file);
    // The field counts as zero in its own sum; an old value left here would be added in.
    putU32(file, offset, 0);
    PeChecksum checksum;
    checksum.add(0, file.data(), file.size());
    putU32(file, offset, checksum.value(file.size()));
}

}  // namespace builder
