#pragma once
// Test and benchmark only: the entries of the ZIP archives in a folder tree, found through
// each archive's central directory, with their raw compressed bytes; and zlib as the
// reference inflater.

#include <algorithm>
#include <cstdio>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/support/test_zlib.h"

namespace testcorpus {

struct Entry {
    std::string path;
    std::string archive;
    std::string name;
    unsigned method;
    std::uint16_t flags;
    std::uint32_t crc;
    std::uint64_t uncompressedSize;
    std::string compressed;
};

inline std::uint32_t le(const std::string& s, std::size_t at, int bytes) {
    std::uint32_t v = 0;
    for (int i = bytes - 1; i >= 0; --i) v = (v << 8) | static_cast<std::uint8_t>(s[at + i]);
    return v;
}

// Entries of one archive; archives and entries that cannot be located are left out. Offsets
// are tried as stored and shifted by data in front of the archive.
inline std::vector<Entry> entriesOf(const std::filesystem::path& path) {
    std::vector<Entry> entries;
    std::ifstream file(path, std::ios::binary);
    const std::string zip((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    std::size_t end = std::string::npos;
    for (std::size_t i = zip.size() >= 22 ? zip.size() - 22 : 0;; --i) {
        if (zip.compare(i, 4, "PK\x05\x06") == 0) {
            end = i;
            break;
        }
        if (i == 0 || zip.size() - i > 65557) break;
    }
    if (end == std::string::npos) return entries;
    const std::uint32_t count = le(zip, end + 10, 2);
    const std::uint32_t directorySize = le(zip, end + 12, 4);
    const std::uint32_t directoryOffset = le(zip, end + 16, 4);
    const std::int64_t shift = static_cast<std::int64_t>(end) - directorySize - directoryOffset;
    std::size_t at = static_cast<std::size_t>(static_cast<std::int64_t>(directoryOffset) + shift);
    for (std::uint32_t k = 0; k < count && at + 46 <= zip.size(); ++k) {
        if (zip.compare(at, 4, "PK\x01\x02") != 0) break;
        Entry e;
        e.path = path.string();
        e.archive = path.filename().string();
        e.flags = static_cast<std::uint16_t>(le(zip, at + 8, 2));
        e.method = le(zip, at + 10, 2);
        e.crc = le(zip, at + 16, 4);
        const std::uint32_t compressedSize = le(zip, at + 20, 4);
        e.uncompressedSize = le(zip, at + 24, 4);
        const std::uint32_t nameLength = le(zip, at + 28, 2);
        const std::uint32_t extraLength = le(zip, at + 30, 2);
        const std::uint32_t commentLength = le(zip, at + 32, 2);
        const std::uint32_t localOffset = le(zip, at + 42, 4);
        e.name = zip.substr(at + 46, nameLength);
        at += 46 + nameLength + extraLength + commentLength;
        for (std::int64_t candidate : {static_cast<std::int64_t>(localOffset) + shift,
                                       static_cast<std::int64_t>(localOffset)}) {
            if (candidate < 0 || static_cast<std::size_t>(candidate) + 30 > zip.size()) continue;
            const std::size_t local = static_cast<std::size_t>(candidate);
            if (zip.compare(local, 4, "PK\x03\x04") != 0) continue;
            const std::size_t data = local + 30 + le(zip, local + 26, 2) + le(zip, local + 28, 2);
            if (compressedSize == 0xFFFFFFFF || data + compressedSize > zip.size()) break;
            e.compressed = zip.substr(data, compressedSize);
            entries.push_back(e);
            break;
        }
    }
    return entries;
}

// Every unencrypted Deflate entry under a folder, in a fixed order.
inline std::vector<Entry> deflateEntries(const std::filesystem::path& folder) {
    std::vector<std::filesystem::path> archives;
    for (const auto& file : std::filesystem::recursive_directory_iterator(folder)) {
        const std::string ext = file.path().extension().string();
        if (file.is_regular_file() && (ext == ".zip" || ext == ".ZIP" || ext == ".jar")) {
            archives.push_back(file.path());
        }
    }
    std::sort(archives.begin(), archives.end());
    std::vector<Entry> result;
    for (const auto& archive : archives) {
        for (Entry& e : entriesOf(archive)) {
            if (e.method == 8 && (e.flags & 1) == 0) result.push_back(std::move(e));
        }
    }
    return result;
}

using testzlib::zlibInflate;

// Info-ZIP unzip, where the host has it (never under Wine).
inline bool unzipAvailable() {
#ifdef _WIN32
    return false;
#else
    return std::filesystem::exists("/usr/bin/unzip");
#endif
}

// The entry's bytes as `unzip -p` writes them; false when unzip is not there, the name
// would need quoting unzip treats as a pattern, or unzip fails.
inline bool unzipPipe(const Entry& entry, std::string& out) {
#ifdef _WIN32
    (void)entry;
    (void)out;
    return false;
#else
    if (!unzipAvailable()) return false;
    for (const std::string* text : {&entry.path, &entry.name}) {
        if (text->find_first_of("'[]*?\\\n") != std::string::npos) return false;
    }
    const std::string command =
        "unzip -p -qq '" + entry.path + "' '" + entry.name + "' 2>/dev/null";
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return false;
    out.clear();
    char buffer[65536];
    std::size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
    const int status = pclose(pipe);
    return status == 0;
#endif
}

inline std::uint32_t crc32Of(const std::string& bytes) {
    return static_cast<std::uint32_t>(
        crc32(0, reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uInt>(bytes.size())));
}

}  // namespace testcorpus
