#pragma once
// zlib as the trusted peer of the Inflate tests and fuzz targets (test-only): a raw inflate of
// a whole stream held in memory.

#include <zlib.h>

#include <string>

namespace testzlib {

// zlib's raw inflate of the whole input; false unless it reaches the end of the stream.
inline bool zlibInflate(const std::string& compressed, std::string& out) {
    z_stream z{};
    if (inflateInit2(&z, -15) != Z_OK) return false;
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(compressed.data()));
    z.avail_in = static_cast<uInt>(compressed.size());
    out.clear();
    char buffer[65536];
    int status;
    do {
        z.next_out = reinterpret_cast<Bytef*>(buffer);
        z.avail_out = sizeof buffer;
        status = inflate(&z, Z_NO_FLUSH);
        out.append(buffer, sizeof buffer - z.avail_out);
    } while (status == Z_OK);
    inflateEnd(&z);
    return status == Z_STREAM_END;
}

}  // namespace testzlib
