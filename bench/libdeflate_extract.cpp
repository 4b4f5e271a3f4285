// The practical ceiling of whole-archive extraction on this machine, a benchmark peer and no
// part of the system: the archive mapped into memory, each entry decoded by libdeflate as one
// whole buffer, its CRC-32 by libdeflate, and the file written as the file system allows at
// its cheapest (open with O_EXCL, one write, futimens, close). It handles what the benchmark
// archives hold (stored and Deflate, ZIP64 counts, sizes and offsets, no encryption) and checks
// nothing beyond the CRC-32; it goes straight to POSIX, which the system itself never does outside
// platform/. With -t N the entries are written by N threads, each taking the next entry in
// turn, the folders all made first (as the limit of extraction on N threads).
// Usage: libdeflate_extract [-t N] ARCHIVE FOLDER

#include <fcntl.h>
#include <libdeflate.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <atomic>
#include <thread>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {

// ZIP record signatures and fixed sizes (APPNOTE 4.3.7, 4.3.12, 4.3.16).
constexpr std::uint32_t LOCAL_SIGNATURE = 0x04034b50;
constexpr std::uint32_t CENTRAL_SIGNATURE = 0x02014b50;
constexpr std::uint32_t END_SIGNATURE = 0x06054b50;
constexpr std::uint32_t ZIP64_END_SIGNATURE = 0x06064b50;
constexpr std::uint32_t ZIP64_LOCATOR_SIGNATURE = 0x07064b50;
constexpr std::uint16_t ZIP64_EXTRA_ID = 0x0001;
constexpr std::size_t ZIP64_END_SIZE = 56;
constexpr std::size_t ZIP64_LOCATOR_SIZE = 20;
constexpr std::size_t LOCAL_SIZE = 30;
constexpr std::size_t CENTRAL_SIZE = 46;
constexpr std::size_t END_SIZE = 22;
// The end record's comment is at most 65,535 bytes.
constexpr std::size_t END_SEARCH = END_SIZE + 65535;

std::uint16_t get16(const std::uint8_t* p) {
    return static_cast<std::uint16_t>(p[0] | p[1] << 8);
}
std::uint32_t get32(const std::uint8_t* p) {
    return get16(p) | static_cast<std::uint32_t>(get16(p + 2)) << 16;
}
std::uint64_t get64(const std::uint8_t* p) {
    return get32(p) | static_cast<std::uint64_t>(get32(p + 4)) << 32;
}

[[noreturn]] void die(const std::string& what) {
    std::fprintf(stderr, "libdeflate_extract: %s\n", what.c_str());
    std::exit(1);
}

// MS-DOS local date and time to Unix seconds, as unzip sets them (local time). The C
// library looks at the time zone file on every conversion; entries made together mostly share
// their time, so the last answer is kept.
time_t dosTime(std::uint16_t date, std::uint16_t time) {
    thread_local std::uint32_t lastKey = 0;
    thread_local time_t lastAnswer = 0;
    const std::uint32_t key = static_cast<std::uint32_t>(date) << 16 | time;
    if (key == lastKey && key != 0) return lastAnswer;
    std::tm parts{};
    parts.tm_year = ((date >> 9) & 0x7f) + 80;
    parts.tm_mon = ((date >> 5) & 0x0f) - 1;
    parts.tm_mday = date & 0x1f;
    parts.tm_hour = (time >> 11) & 0x1f;
    parts.tm_min = (time >> 5) & 0x3f;
    parts.tm_sec = (time & 0x1f) * 2;
    parts.tm_isdst = -1;
    lastKey = key;
    lastAnswer = std::mktime(&parts);
    return lastAnswer;
}

// The sizes and offset of a central header that its ZIP64 extra field holds instead, each
// present only where the 32-bit field is all ones, in this order.
struct EntryFields {
    std::uint64_t unpacked;
    std::uint64_t packed;
    std::uint64_t local;
};

void readZip64Extra(const std::uint8_t* extra, std::size_t length, EntryFields& fields) {
    for (std::size_t at = 0; at + 4 <= length;) {
        const std::uint16_t id = get16(extra + at);
        const std::size_t size = get16(extra + at + 2);
        if (at + 4 + size > length) die("bad extra field");
        if (id == ZIP64_EXTRA_ID) {
            std::size_t field = at + 4;
            for (std::uint64_t* value : {&fields.unpacked, &fields.packed, &fields.local}) {
                if (*value != 0xffffffffu) continue;
                if (field + 8 > at + 4 + size) die("short ZIP64 extra field");
                *value = get64(extra + field);
                field += 8;
            }
            return;
        }
        at += 4 + size;
    }
}

// Creates the folders of path below root that this run has not made yet.
void makeParents(const std::string& path, std::set<std::string>& made) {
    for (std::size_t slash = path.find('/'); slash != std::string::npos;
         slash = path.find('/', slash + 1)) {
        const std::string folder = path.substr(0, slash);
        if (folder.empty() || !made.insert(folder).second) continue;
        if (mkdir(folder.c_str(), 0777) != 0 && errno != EEXIST) die("cannot create " + folder);
    }
}

// One file entry, as the central directory gives it.
struct FileEntry {
    std::string path;
    std::string name;
    std::uint16_t method;
    std::uint16_t modTime;
    std::uint16_t modDate;
    std::uint32_t crc;
    std::size_t packed;
    std::size_t unpacked;
    std::size_t data;
};

void writeEntry(const std::uint8_t* zip, const FileEntry& entry,
                libdeflate_decompressor* inflater, std::vector<std::uint8_t>& output) {
    const std::uint8_t* bytes = zip + entry.data;
    if (entry.method == 8) {
        output.resize(entry.unpacked);
        if (libdeflate_deflate_decompress(inflater, bytes, entry.packed, output.data(),
                                          entry.unpacked, nullptr) != LIBDEFLATE_SUCCESS)
            die("bad Deflate data: " + entry.name);
        bytes = output.data();
    } else if (entry.method != 0 || entry.packed != entry.unpacked) {
        die("unsupported entry: " + entry.name);
    }
    if (libdeflate_crc32(0, bytes, entry.unpacked) != entry.crc)
        die("CRC mismatch: " + entry.name);
    const int file = open(entry.path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (file < 0) die("cannot create " + entry.path);
    if (entry.unpacked != 0 &&
        write(file, bytes, entry.unpacked) != static_cast<ssize_t>(entry.unpacked))
        die("cannot write " + entry.path);
    const time_t when = dosTime(entry.modDate, entry.modTime);
    const timespec times[2] = {{when, 0}, {when, 0}};
    futimens(file, times);
    close(file);
}

}  // namespace

int main(int argc, char** argv) {
    unsigned threads = 1;
    if (argc == 5 && std::strcmp(argv[1], "-t") == 0) {
        threads = static_cast<unsigned>(std::atoi(argv[2]));
        argv += 2;
        argc -= 2;
    }
    if (argc != 3 || threads < 1) {
        std::fprintf(stderr, "usage: %s [-t N] ARCHIVE FOLDER\n", argv[0]);
        return 2;
    }
    const int archive = open(argv[1], O_RDONLY);
    if (archive < 0) die(std::string("cannot open ") + argv[1]);
    struct stat info {};
    if (fstat(archive, &info) != 0) die("cannot stat the archive");
    const std::size_t size = static_cast<std::size_t>(info.st_size);
    void* mapped = mmap(nullptr, size, PROT_READ, MAP_PRIVATE, archive, 0);
    if (mapped == MAP_FAILED) die("cannot map the archive");
    const auto* zip = static_cast<const std::uint8_t*>(mapped);

    std::size_t end = size < END_SIZE ? size : size - END_SIZE + 1;
    const std::size_t lowest = size > END_SEARCH ? size - END_SEARCH : 0;
    bool found = false;
    while (end-- > lowest)
        if (get32(zip + end) == END_SIGNATURE) {
            found = true;
            break;
        }
    if (!found) die("no end record");
    std::uint64_t entries = get16(zip + end + 10);
    std::uint64_t central = get32(zip + end + 16);
    // A ZIP64 archive keeps its true count and offset in the ZIP64 end record, which the
    // locator just before the end record points to.
    if (entries == 0xffff || central == 0xffffffffu) {
        if (end < ZIP64_LOCATOR_SIZE) die("no ZIP64 locator");
        const std::uint8_t* locator = zip + end - ZIP64_LOCATOR_SIZE;
        if (get32(locator) == ZIP64_LOCATOR_SIGNATURE) {
            const std::uint64_t record = get64(locator + 8);
            if (record + ZIP64_END_SIZE > size || get32(zip + record) != ZIP64_END_SIGNATURE)
                die("bad ZIP64 end record");
            entries = get64(zip + record + 32);
            central = get64(zip + record + 48);
        }
    }

    const std::string root = std::string(argv[2]) + "/";
    std::set<std::string> made;
    std::vector<FileEntry> files;
    for (std::uint64_t index = 0; index < entries; ++index) {
        const std::uint8_t* c = zip + central;
        if (central + CENTRAL_SIZE > size || get32(c) != CENTRAL_SIGNATURE)
            die("bad central header");
        const std::uint16_t method = get16(c + 10);
        const std::uint16_t modTime = get16(c + 12);
        const std::uint16_t modDate = get16(c + 14);
        const std::uint32_t crc = get32(c + 16);
        const std::uint16_t nameLength = get16(c + 28);
        const std::uint16_t extraLength = get16(c + 30);
        if (central + CENTRAL_SIZE + nameLength + extraLength > size) die("bad central header");
        EntryFields fields{get32(c + 24), get32(c + 20), get32(c + 42)};
        readZip64Extra(c + CENTRAL_SIZE + nameLength, extraLength, fields);
        const std::size_t packed = fields.packed;
        const std::size_t unpacked = fields.unpacked;
        const std::size_t local = fields.local;
        const std::string name(reinterpret_cast<const char*>(c + CENTRAL_SIZE), nameLength);
        central += CENTRAL_SIZE + nameLength + extraLength + get16(c + 32);

        const std::string path = root + name;
        makeParents(path, made);
        if (!name.empty() && name.back() == '/') continue;

        const std::uint8_t* l = zip + local;
        if (local + LOCAL_SIZE > size || get32(l) != LOCAL_SIGNATURE) die("bad local header");
        const std::size_t data = local + LOCAL_SIZE + get16(l + 26) + get16(l + 28);
        if (data + packed > size) die("entry beyond the archive: " + name);

        files.push_back({path, name, method, modTime, modDate, crc, packed, unpacked, data});
    }
    std::atomic<std::size_t> next{0};
    const auto work = [&] {
        libdeflate_decompressor* inflater = libdeflate_alloc_decompressor();
        std::vector<std::uint8_t> output;
        for (std::size_t at = next++; at < files.size(); at = next++)
            writeEntry(zip, files[at], inflater, output);
        libdeflate_free_decompressor(inflater);
    };
    std::vector<std::thread> workers;
    for (unsigned i = 1; i < threads; ++i) workers.emplace_back(work);
    work();
    for (std::thread& worker : workers) worker.join();
    munmap(mapped, size);
    close(archive);
    return 0;
}
