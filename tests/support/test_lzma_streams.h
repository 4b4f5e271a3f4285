#pragma once
// Test-only: small LZMA and xz streams that the tools wrote, as hex, for the tests of both
// builds (the Windows one cannot run the tools).

#include <string>

#include "tests/support/test_hex.h"

namespace lzmastreams {

using testsupport::fromHex;

inline const std::string TEXT = "hello, hello, hello LZMA world! hello, hello!\n";

// `xz --check=none|crc32|crc64|sha256 -c` of TEXT (xz 5.4): stream header, a block header of
// 12 bytes (no sizes, LZMA2 with an 8 MiB dictionary), one LZMA2 chunk, padding, the check,
// the index and the footer.
inline const std::string XZ_NONE = fromHex(
    "fd377a585a000000ff12d9410200210116000000742fe5a3e0002d001e5d00341949ee8def8c873201a4a1d091"
    "823c7b8d3bc3558dbaad9dea9fe800000000000001322e95ec201106729e7a010000000000595a");
inline const std::string XZ_CRC32 = fromHex(
    "fd377a585a0000016922de360200210116000000742fe5a3e0002d001e5d00341949ee8def8c873201a4a1d091"
    "823c7b8d3bc3558dbaad9dea9fe80000000000901fa90b0001362e91294c759042990d010000000001595a");
inline const std::string XZ_CRC64 = fromHex(
    "fd377a585a000004e6d6b4460200210116000000742fe5a3e0002d001e5d00341949ee8def8c873201a4a1d091"
    "823c7b8d3bc3558dbaad9dea9fe800000000009cf78f10a279731700013a2e9d66f9d91fb6f37d01000000000459"
    "5a");
inline const std::string XZ_SHA256 = fromHex(
    "fd377a585a00000ae1fb0ca10200210116000000742fe5a3e0002d001e5d00341949ee8def8c873201a4a1d091"
    "823c7b8d3bc3558dbaad9dea9fe8000000000035055dff52bddb95c876eb87dc2aa9e1a9de1aa35c267c17518e"
    "55b568c628f50001522e3287dd74189b4b9a01000000000a595a");
// Python's lzma.compress(TEXT, FORMAT_RAW, LZMA1 with lc 3, lp 0, pb 2, a 64 KiB dictionary)
// behind the ZIP header (version 9.20, properties size 5, properties): it ends with the marker.
inline const std::string LZMA_MARKED = fromHex(
    "091405005d0000010000341949ee8def8c873201a4a1d091823c7b8d3bc3558dbaad9deab64833fffff5ccc000");

}  // namespace lzmastreams
