#pragma once
// The ZIP format's numbers, named once: record signatures, compression methods, general
// purpose flags, extra-field ids, and the values that tell a reader to look for a ZIP64 field
// instead. The records, the reader, the method table and the builder take them from here;
// none of them spells a signature or a method number of its own.

#include <array>
#include <cstdint>

namespace format {
namespace zip {

using Signature = std::array<std::uint8_t, 4>;

// Record signatures, in file order ("PK" and two bytes that tell the records apart).
constexpr Signature LOCAL_HEADER_SIGNATURE = {0x50, 0x4B, 0x03, 0x04};
constexpr Signature CENTRAL_HEADER_SIGNATURE = {0x50, 0x4B, 0x01, 0x02};
constexpr Signature END_RECORD_SIGNATURE = {0x50, 0x4B, 0x05, 0x06};
constexpr Signature ZIP64_END_RECORD_SIGNATURE = {0x50, 0x4B, 0x06, 0x06};
constexpr Signature ZIP64_END_LOCATOR_SIGNATURE = {0x50, 0x4B, 0x06, 0x07};
constexpr Signature DATA_DESCRIPTOR_SIGNATURE = {0x50, 0x4B, 0x07, 0x08};

// Compression methods: the method field's full 16 bits (0x0108 is no Deflate). The ones
// after Deflate are those other writers use that this system cannot decode; which methods it
// decodes, and how, is the method table's business (codecs/method_table.h).
constexpr std::uint16_t METHOD_STORED = 0;
constexpr std::uint16_t METHOD_SHRUNK = 1;
// Reduce with compression factor 1 to 4.
constexpr std::uint16_t METHOD_REDUCED_1 = 2;
constexpr std::uint16_t METHOD_REDUCED_2 = 3;
constexpr std::uint16_t METHOD_REDUCED_3 = 4;
constexpr std::uint16_t METHOD_REDUCED_4 = 5;
constexpr std::uint16_t METHOD_IMPLODED = 6;
constexpr std::uint16_t METHOD_TOKENIZED = 7;
constexpr std::uint16_t METHOD_DEFLATED = 8;
constexpr std::uint16_t METHOD_DEFLATE64 = 9;
constexpr std::uint16_t METHOD_DCL_IMPLODED = 10;
constexpr std::uint16_t METHOD_BZIP2 = 12;
constexpr std::uint16_t METHOD_LZMA = 14;
constexpr std::uint16_t METHOD_ZSTANDARD = 93;
constexpr std::uint16_t METHOD_XZ = 95;
constexpr std::uint16_t METHOD_JPEG = 96;
constexpr std::uint16_t METHOD_WAVPACK = 97;
constexpr std::uint16_t METHOD_PPMD = 98;
// WinZip's AES encryption: the method that compressed the data is in an extra field.
constexpr std::uint16_t METHOD_AES = 99;

// General purpose bit flag.
constexpr std::uint16_t FLAG_ENCRYPTED = 0x0001;
// Implode: an 8 KiB sliding dictionary instead of 4 KiB.
constexpr std::uint16_t FLAG_LARGE_WINDOW = 0x0002;
// Implode: three Shannon-Fano trees, the literals coded too.
constexpr std::uint16_t FLAG_LITERAL_TREE = 0x0004;
// LZMA (method 14): the data ends with the end-of-stream marker (bit 1, as Implode's window).
constexpr std::uint16_t FLAG_LZMA_END_MARKER = 0x0002;
// The CRC-32 and the sizes follow the entry's data.
constexpr std::uint16_t FLAG_DATA_DESCRIPTOR = 0x0008;
// PKWARE's strong encryption (with FLAG_ENCRYPTED), which this system does not read.
constexpr std::uint16_t FLAG_STRONG_ENCRYPTION = 0x0040;
// The name (and comment) are UTF-8.
constexpr std::uint16_t FLAG_UTF8 = 0x0800;

// Extra-field block ids. Every block is a 16-bit id, a 16-bit data size and that much data.
constexpr std::uint16_t EXTRA_ZIP64 = 0x0001;
constexpr std::uint16_t EXTRA_NTFS = 0x000A;
// "UT": Unix times in seconds (Info-ZIP's extended timestamp).
constexpr std::uint16_t EXTRA_UNIX_TIME = 0x5455;
// WinZip's AES encryption: vendor version, "AE", strength and the method of the data.
constexpr std::uint16_t EXTRA_WINZIP_AES = 0x9901;
// Info-ZIP's Unicode Path: version 1, CRC-32 of the stored name, UTF-8 name.
constexpr std::uint16_t EXTRA_UNICODE_PATH = 0x7075;

// A 32-bit size or offset, or a 16-bit count or disk number, holding all ones: the real value
// is in the ZIP64 extra field or the ZIP64 end record.
constexpr std::uint32_t ZIP64_MARK_32 = 0xFFFFFFFF;
constexpr std::uint16_t ZIP64_MARK_16 = 0xFFFF;

// "Version needed to extract" times ten, as the field holds it: 4.5 is what a writer states
// for ZIP64 fields, the last feature below it that this system reads (2.0 covers Deflate,
// folders and the rest of the classic format).
constexpr std::uint16_t VERSION_ZIP64 = 45;
// What a WinZip AES entry states, whatever its method needs.
constexpr std::uint16_t VERSION_AES = 51;

}  // namespace zip
}  // namespace format
