// See zip_writer.h. The builder is a tool of its own, not the stub: it walks folders and
// reads files with the standard library, and takes the files' times through io::File so
// that they come out exactly as the stub's Win32 calls will turn them back.
#include "builder/zip_writer.h"

#include <zlib.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <vector>

#include "codecs/crc32.h"
#include "errors/generic_exception.h"
#include "io/file.h"
#include "io/file_time.h"
#include "io/path.h"
#include "platform/win32.h"
#include "readers/output_names.h"
#include "stream/output.h"
#include "zip/central_header.h"
#include "zip/end_header.h"

namespace fs = std::filesystem;

namespace builder {

namespace {

// The stub keeps every output path to 259 characters (MAX_PATH less its terminator); below
// the shortest destination there is, "C:\", that leaves 256 for the name.
constexpr std::size_t MAX_NAME_LENGTH = io::Path::MAX_OUTPUT_PATH - 3;
// Windows file systems allow 255 characters per path component.
constexpr std::size_t MAX_COMPONENT_LENGTH = 255;
// A ZIP without ZIP64 counts its entries in 16 bits.
constexpr std::size_t MAX_ENTRIES = 0xFFFF;
// The stub positions its file with 32-bit signed distances and its archive starts within the
// first 512 KiB, so the archive must end before 2 GiB less that.
constexpr std::uint64_t MAX_ARCHIVE_SIZE = 0x80000000ull - 512 * 1024;

constexpr std::uint8_t METHOD_STORED = 0;
constexpr std::uint8_t METHOD_DEFLATE = 8;
// Version needed to extract: 1.0 for stored data, 2.0 for Deflate and for folders.
constexpr std::uint16_t VERSION_STORED = 10;
constexpr std::uint16_t VERSION_DEFLATE_OR_FOLDER = 20;
// Made by: MS-DOS attributes (host 0), ZIP version 2.0.
constexpr std::uint16_t VERSION_MADE_BY = 20;
constexpr std::uint32_t ATTRIBUTE_FOLDER = 0x10;
constexpr std::uint32_t ATTRIBUTE_ARCHIVE = 0x20;

// The range of MS-DOS dates: 1980-01-01 00:00:00 to 2107-12-31 23:59:58.
constexpr std::uint64_t FIRST_DOS_FILETIME = 119600064000000000ull;
constexpr std::uint64_t END_OF_DOS_FILETIME = 159992928000000000ull;  // 2108-01-01
constexpr std::uint16_t FIRST_DOS_DATE = 0x0021;
constexpr std::uint16_t FIRST_DOS_TIME = 0x0000;
constexpr std::uint16_t LAST_DOS_DATE = 0xFF9F;
constexpr std::uint16_t LAST_DOS_TIME = 0xBF7D;

struct SourceEntry {
    std::string name;  // as stored: '/' between components, folders end with '/'
    fs::path path;
    bool isFolder;
};

struct DosTime {
    std::uint16_t date;
    std::uint16_t time;
};

// Appends to a string the archive is built in.
class StringOutput final : public stream::Output {
public:
    explicit StringOutput(std::string& bytes) : bytes_(bytes) {}
    using stream::Output::write;
    void write(const void* buffer, std::uint32_t count) override {
        bytes_.append(static_cast<const char*>(buffer), count);
    }
    void write(std::uint8_t byte) override { bytes_.push_back(static_cast<char>(byte)); }
    std::uint64_t tell() override { return bytes_.size(); }

private:
    std::string& bytes_;
};

std::string quoted(const std::string& text) {
    return "\"" + text + "\"";
}

[[noreturn]] void refuse(const fs::path& path, const std::string& reason) {
    throw ArchiveError(path.string() + ": " + reason);
}

// Every entry below folder, in the archive's order.
void collect(const fs::path& folder, const std::string& prefix, std::vector<SourceEntry>& entries) {
    std::vector<fs::directory_entry> children;
    std::error_code error;
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error))
        children.push_back(*it);
    if (error) refuse(folder, "cannot list the folder: " + error.message());
    std::sort(children.begin(), children.end(),
              [](const fs::directory_entry& a, const fs::directory_entry& b) {
                  return a.path().filename().string() < b.path().filename().string();
              });
    for (const fs::directory_entry& child : children) {
        const std::string name = prefix + child.path().filename().string();
        const fs::file_status own = child.symlink_status();
        const fs::file_status target = child.status();
        if (fs::is_directory(target)) {
            // A link to a folder could lead back above itself; its contents are not archived.
            if (fs::is_symlink(own))
                refuse(child.path(), "is a link to a folder, which is not archived");
            entries.push_back({name + "/", child.path(), true});
            collect(child.path(), name + "/", entries);
        } else if (fs::is_regular_file(target)) {
            entries.push_back({name, child.path(), false});
        } else if (fs::is_symlink(own) && !fs::exists(target)) {
            refuse(child.path(), "is a link to something that does not exist");
        } else {
            refuse(child.path(), "is neither a regular file nor a folder");
        }
    }
}

// The stub drops every byte io::Path counts invalid from the paths it creates, and would
// take a colon or a backslash in a stored name for a drive or a folder.
bool isCharacterTheStubChanges(unsigned char c) {
    return !io::Path::isValidNameCharacter(c) || c == ':' || c == '\\';
}

std::string describeCharacter(unsigned char c) {
    std::ostringstream text;
    if (c < 0x20)
        text << "the control character " << static_cast<int>(c);
    else if (c >= 0x80)
        text << "the byte 0x" << std::hex << std::uppercase << static_cast<int>(c);
    else
        text << quoted(std::string(1, static_cast<char>(c)));
    return text.str();
}

// Refuses a name component that the stub would have to change to create it.
void checkComponent(const SourceEntry& entry, const std::string& component) {
    if (component.empty())
        refuse(entry.path, "the name " + quoted(entry.name) + " has an empty part");
    for (unsigned char c : component)
        if (isCharacterTheStubChanges(c))
            refuse(entry.path, "the name " + quoted(entry.name) + " contains " +
                                   describeCharacter(c) +
                                   ", which the stub cannot put in a file name");
    const char last = component.back();
    if (last == '.' || last == ' ')
        refuse(entry.path, "the name " + quoted(entry.name) +
                               " has a part ending in a dot or a space, which Windows drops");
    if (engine5::outputnames::isDeviceName(component))
        refuse(entry.path, "the name " + quoted(entry.name) + " has the part " + quoted(component) +
                               ", which Windows takes for a device");
    if (component.size() > MAX_COMPONENT_LENGTH)
        refuse(entry.path,
               "the name " + quoted(entry.name) + " has a part longer than 255 characters");
}

std::string foldedCase(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// Refuses, before any file is read, every name that would not come out of the stub as it
// was stored.
void checkNames(const fs::path& folder, const std::vector<SourceEntry>& entries) {
    if (entries.empty())
        refuse(folder, "the folder is empty; the stub cannot extract an archive without entries");
    if (entries.size() > MAX_ENTRIES)
        refuse(folder,
               "more than 65,535 files and folders, too many for a ZIP archive without ZIP64");
    std::map<std::string, const SourceEntry*> byFoldedName;
    for (const SourceEntry& entry : entries) {
        const std::string bare =
            entry.isFolder ? entry.name.substr(0, entry.name.size() - 1) : entry.name;
        if (bare.size() > MAX_NAME_LENGTH)
            refuse(
                entry.path,
                "the name " + quoted(entry.name) +
                    " is longer than 256 characters, too long for a Windows path below any folder");
        std::string::size_type start = 0;
        for (;;) {
            const std::string::size_type slash = bare.find('/', start);
            checkComponent(entry, bare.substr(start, slash - start));
            if (slash == std::string::npos) break;
            start = slash + 1;
        }
        // Windows does not tell names apart by letter case: the second would be renamed.
        auto inserted = byFoldedName.emplace(foldedCase(bare), &entry);
        if (!inserted.second)
            refuse(entry.path, "the name " + quoted(entry.name) + " differs from " +
                                   quoted(inserted.first->second->name) +
                                   " only in letter case, which Windows does not tell apart");
    }
}

std::string readContents(const fs::path& path) {
    std::error_code error;
    const std::uintmax_t size = fs::file_size(path, error);
    if (error) refuse(path, "cannot read: " + error.message());
    if (size > MAX_ARCHIVE_SIZE) refuse(path, "too large: the stub reads archives below 2 GiB");
    std::ifstream in(path, std::ios::binary);
    if (!in) refuse(path, std::string("cannot read: ") + std::strerror(errno));
    std::string bytes(static_cast<std::size_t>(size), '\0');
    in.read(&bytes[0], static_cast<std::streamsize>(size));
    if (static_cast<std::uintmax_t>(in.gcount()) != size ||
        in.get() != std::char_traits<char>::eof())
        refuse(path, "cannot read: the file changed while it was archived");
    return bytes;
}

std::uint32_t crc32Of(const std::string& bytes) {
    return ~algorithm::Crc32::advance(
        0xFFFFFFFF, reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
}

// Raw Deflate (no zlib header), as ZIP method 8 stores it.
std::string deflated(const fs::path& path, const std::string& data, int level) {
    z_stream stream{};
    if (deflateInit2(&stream, level, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        refuse(path, "zlib cannot start compressing");
    std::string output(deflateBound(&stream, static_cast<uLong>(data.size())), '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    stream.avail_in = static_cast<uInt>(data.size());
    stream.next_out = reinterpret_cast<Bytef*>(&output[0]);
    stream.avail_out = static_cast<uInt>(output.size());
    const int result = deflate(&stream, Z_FINISH);
    output.resize(stream.total_out);
    deflateEnd(&stream);
    if (result != Z_STREAM_END) refuse(path, "zlib failed to compress the file");
    return output;
}

// The modification time as the stub will read it back: local time with the zone's current
// offset (the inverse of its LocalFileTimeToFileTime), kept within the DOS range.
DosTime modificationTime(const fs::path& path) {
    std::uint64_t utc = 0;
    try {
        utc = io::File(path.string()).modificationFileTime();
    } catch (const generic::exception& error) {
        refuse(path, "cannot read the modification time: " + error.message());
    }
    const FILETIME utcTime = io::toFileTime(utc);
    FILETIME localTime;
    if (FileTimeToLocalFileTime(&utcTime, &localTime) == 0)
        refuse(path, "cannot turn the modification time into local time");
    const std::uint64_t local = io::fromFileTime(localTime);
    if (local < FIRST_DOS_FILETIME) return {FIRST_DOS_DATE, FIRST_DOS_TIME};
    if (local >= END_OF_DOS_FILETIME) return {LAST_DOS_DATE, LAST_DOS_TIME};
    DosTime dos{};
    if (FileTimeToDosDateTime(&localTime, &dos.date, &dos.time) == 0)
        refuse(path, "cannot turn the modification time into an MS-DOS date");
    return dos;
}

void checkArchiveSize(const fs::path& path, const std::string& archive, std::uint64_t more) {
    if (archive.size() + more > MAX_ARCHIVE_SIZE)
        refuse(path, "the archive would reach 2 GiB, beyond what the stub can read");
}

// Writes the entry's local header and data; returns its central header.
format::zip::CentralHeader addEntry(const SourceEntry& entry, Compression compression, int level,
                                    std::string& archive) {
    format::zip::CentralHeader header;
    header.versionMadeBy.set(VERSION_MADE_BY);
    header.fileName.set(entry.name);
    const DosTime time = modificationTime(entry.path);
    header.modDate.set(time.date);
    header.modTime.set(time.time);
    header.localHeaderOffset.set(static_cast<std::uint32_t>(archive.size()));

    std::string data;
    if (entry.isFolder) {
        header.versionNeeded.set(VERSION_DEFLATE_OR_FOLDER);
        header.method.set(METHOD_STORED);
        header.externalAttributes.set(ATTRIBUTE_FOLDER);
    } else {
        std::string contents = readContents(entry.path);
        header.crc32.set(crc32Of(contents));
        header.uncompressedSize.set(static_cast<std::uint32_t>(contents.size()));
        header.externalAttributes.set(ATTRIBUTE_ARCHIVE);
        std::string packed;
        if (compression == Compression::Deflate && !contents.empty())
            packed = deflated(entry.path, contents, level);
        if (!packed.empty() && packed.size() < contents.size()) {
            header.versionNeeded.set(VERSION_DEFLATE_OR_FOLDER);
            header.method.set(METHOD_DEFLATE);
            data = std::move(packed);
        } else {
            header.versionNeeded.set(VERSION_STORED);
            header.method.set(METHOD_STORED);
            data = std::move(contents);
        }
        header.compressedSize.set(static_cast<std::uint32_t>(data.size()));
    }

    checkArchiveSize(entry.path, archive, header.size() + data.size());
    StringOutput output(archive);
    header.writeLocal(output);
    archive += data;
    return header;
}

}  // namespace

std::string archiveFolder(const std::string& folder, Compression compression, int level) {
    if (level < 1 || level > 9) throw ArchiveError("the compression level must be 1 to 9");
    const fs::path root(folder);
    std::error_code error;
    if (!fs::is_directory(root, error)) refuse(root, "not a folder");

    std::vector<SourceEntry> entries;
    collect(root, "", entries);
    checkNames(root, entries);

    std::string archive;
    std::vector<format::zip::CentralHeader> directory;
    directory.reserve(entries.size());
    for (const SourceEntry& entry : entries)
        directory.push_back(addEntry(entry, compression, level, archive));

    const std::uint64_t directoryOffset = archive.size();
    StringOutput output(archive);
    for (format::zip::CentralHeader& header : directory) {
        checkArchiveSize(root, archive, header.size());
        header.write(output);
    }
    format::zip::EndHeader end;
    end.entriesOnDisk.set(static_cast<std::uint16_t>(directory.size()));
    end.totalEntries.set(static_cast<std::uint16_t>(directory.size()));
    end.centralDirectorySize.set(static_cast<std::uint32_t>(archive.size() - directoryOffset));
    end.centralDirectoryOffset.set(static_cast<std::uint32_t>(directoryOffset));
    checkArchiveSize(root, archive, end.size());
    end.write(output);
    return archive;
}

}  // namespace builder
