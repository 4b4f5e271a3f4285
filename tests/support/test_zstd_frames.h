#pragma once
// Hand-made Zstandard frames for the decoder's tests and fuzz regressions: raw and RLE
// blocks, and compressed blocks whose three sequence tables are single symbols (RLE mode),
// so that their bit stream holds only the fields' extra bits, written in the order the
// decoder reads them.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace zstdtest {

inline std::string le(std::uint64_t value, unsigned bytes) {
    std::string out;
    for (unsigned i = 0; i < bytes; ++i) out.push_back(static_cast<char>(value >> (8 * i)));
    return out;
}

inline const std::string MAGIC = le(0xFD2FB528u, 4);

// Magic, descriptor byte and the header's other fields as given.
inline std::string frameHeader(std::uint8_t descriptor, const std::string& fields) {
    return MAGIC + std::string(1, static_cast<char>(descriptor)) + fields;
}

// A frame with a window descriptor byte, no content size, no checksum.
inline std::string windowed(std::uint8_t windowByte) {
    return frameHeader(0x00, std::string(1, static_cast<char>(windowByte)));
}

inline std::string blockHeader(unsigned type, std::uint32_t size, bool last) {
    return le(size << 3 | type << 1 | (last ? 1u : 0u), 3);
}

inline std::string rawBlock(const std::string& data, bool last) {
    return blockHeader(0, static_cast<std::uint32_t>(data.size()), last) + data;
}

inline std::string rleBlock(char byte, std::uint32_t count, bool last) {
    return blockHeader(1, count, last) + std::string(1, byte);
}

// The raw literals section of data (up to 4,095 bytes).
inline std::string rawLiterals(const std::string& data) {
    const std::size_t n = data.size();
    if (n < 32) return std::string(1, static_cast<char>(n << 3)) + data;
    return std::string(1, static_cast<char>((n & 15) << 4 | 4)) +
           std::string(1, static_cast<char>(n >> 4)) + data;
}

// A backward bit stream holding the fields (value, bit count) in reading order.
inline std::string backwardBits(const std::vector<std::pair<std::uint32_t, unsigned>>& fields) {
    std::vector<bool> bits{true};  // the end marker, then the fields from the top down
    for (const auto& [value, count] : fields)
        for (unsigned i = count; i-- > 0;) bits.push_back(((value >> i) & 1) != 0);
    std::string out((bits.size() + 7) / 8, '\0');
    for (std::size_t i = 0; i < bits.size(); ++i) {
        const std::size_t position = bits.size() - 1 - i;  // bit number from the stream's start
        if (bits[i]) out[position / 8] = static_cast<char>(out[position / 8] | 1 << (position % 8));
    }
    return out;
}

// A compressed block: raw literals, `count` sequences of one literal length code, offset code
// and match length code each, their extra bits as given (offset, match, literal per sequence).
inline std::string sequenceBlock(const std::string& literals, unsigned count, std::uint8_t llCode,
                                 std::uint8_t ofCode, std::uint8_t mlCode,
                                 const std::vector<std::pair<std::uint32_t, unsigned>>& fields,
                                 bool last) {
    std::string content = rawLiterals(literals);
    content.push_back(static_cast<char>(count));
    content.push_back(static_cast<char>(0x54));  // RLE mode for all three tables
    content.push_back(static_cast<char>(llCode));
    content.push_back(static_cast<char>(ofCode));
    content.push_back(static_cast<char>(mlCode));
    content += backwardBits(fields);
    return blockHeader(2, static_cast<std::uint32_t>(content.size()), last) + content;
}

// A skippable frame of the given contents.
inline std::string skippable(unsigned variant, const std::string& data) {
    return le(0x184D2A50u + variant, 4) + le(data.size(), 4) + data;
}

}  // namespace zstdtest
