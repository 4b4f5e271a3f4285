#pragma once
// A 32-bit Windows executable (PE32, i386) held in memory, as far as the builder edits it: its
// resource section is read and replaced, its checksum recomputed. Code, imports and every
// other section stay byte for byte as they were. Whatever follows the image in the file (an
// archive appended earlier, a signature) is not part of the image and is dropped.

#include <cstdint>
#include <string>
#include <vector>

#include "builder/resource_table.h"

namespace builder {

// The image-help checksum of a file written piece by piece, in any order, and with pieces
// replaced. Windows adds the file's 16-bit little-endian words, folding each carry back into
// the low 16 bits; that fold keeps the sum in 1..0xFFFF once any word is nonzero, and makes
// it the plain total of the words taken modulo 0xFFFF (with 0xFFFF for a multiple of it).
// So only the plain total is kept, and a byte at an odd position counts as a word's high
// byte wherever in the sequence of writes it comes. The checksum field must read zero.
class PeChecksum {
public:
    void add(std::uint64_t position, const void* bytes, size_t count) {
        total_ += wordSum(position, bytes, count);
    }
    void remove(std::uint64_t position, const void* bytes, size_t count) {
        total_ -= wordSum(position, bytes, count);
    }
    // The total as it stood at some point, to go back to when what followed is rewritten.
    std::uint64_t total() const { return total_; }
    void setTotal(std::uint64_t total) { total_ = total; }
    // The checksum of a file of `length` bytes whose words are all added.
    std::uint32_t value(std::uint64_t length) const;

private:
    static std::uint64_t wordSum(std::uint64_t position, const void* bytes, size_t count);

    std::uint64_t total_ = 0;
};

class PeImage {
public:
    // Checks the headers; throws FormatError with the reason when the file is not a PE32 i386
    // executable the builder can edit.
    explicit PeImage(std::string file);

    ResourceTable resources() const;
    // Writes the table as the file's last section and points the resource directory at it.
    void setResources(const ResourceTable& table);

    const std::string& bytes() const { return image_; }

    // Sets the optional header's checksum of a whole output file (image and what follows it),
    // computed as Windows' image-help library does: 16-bit sum with carries, plus the length.
    static void updateChecksum(std::string& file);
    // Where that checksum stands in a file that starts with a PE image.
    static std::uint32_t checksumOffset(const std::string& file);

private:
    struct Section {
        std::uint32_t headerOffset;
        std::uint32_t virtualSize;
        std::uint32_t virtualAddress;
        std::uint32_t rawSize;
        std::uint32_t rawOffset;
    };

    std::vector<Section> sections() const;
    int resourceSectionIndex() const;
    std::uint32_t dataDirectoryOffset(unsigned index) const;
    void dropOverlay();

    std::string image_;
    std::uint32_t optionalHeader_ = 0;
    std::uint32_t sectionTable_ = 0;
    std::uint16_t sectionCount_ = 0;
    std::uint32_t fileAlignment_ = 0;
    std::uint32_t sectionAlignment_ = 0;
    std::uint32_t directoryCount_ = 0;
};

}  // namespace builder
