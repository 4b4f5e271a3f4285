// See zip_writer.h. The builder is a tool of its own, not the stub: it walks folders and
// reads files with the standard library, and takes the files' times through io::File so
// that they come out exactly as the stub's Win32 calls will turn them back.
//
// Each entry's local header is written first with what is known (name, time, extra fields),
// its data streamed after it, and the header then replaced with the CRC and sizes: no data
// descriptor is needed, and a header is never longer or shorter than the one it replaces. A
// compressed entry that turns out no smaller than its file is rewritten in place as stored, so
// no spill file is needed: a file that compresses is read once, one that does not twice.
#include "builder/zip_writer.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <vector>

#include "builder/entry_compressor.h"
#include "builder/entry_encryption.h"
#include "builder/input_file.h"
#include "builder/wide_text.h"
#include "builder/zip_extras.h"
#include "codecs/crc32.h"
#include "codecs/method_table.h"
#include "engine/output_names.h"
#include "errors/generic_exception.h"
#include "io/file.h"
#include "io/file_time.h"
#include "io/path.h"
#include "platform/win32.h"
#include "zip/central_header.h"
#include "zip/end_header.h"
#include "zip/zip_format.h"

namespace fs = std::filesystem;

namespace builder {

namespace {

using zipextras::needsZip64;

// The stub keeps every output path to io::Path::MAX_OUTPUT_PATH; below the shortest
// destination there is, "C:\", that leaves three characters less for the name. Windows
// counts both limits in UTF-16 units, and so do the checks here.
constexpr std::size_t MAX_NAME_LENGTH = io::Path::MAX_OUTPUT_PATH - 3;
// Windows file systems allow 255 characters per path component.
constexpr std::size_t MAX_COMPONENT_LENGTH = 255;
// A ZIP without ZIP64 counts its entries in 16 bits (all bits set is the ZIP64 mark, but an
// archive of exactly 65,535 entries is still read without it, and is written so).
constexpr std::uint64_t MAX_CLASSIC_ENTRIES = 0xFFFF;

using format::zip::METHOD_DEFLATED;
using format::zip::METHOD_STORED;
// Version needed to extract: 1.0 for stored data, 2.0 for Deflate and for folders.
constexpr std::uint16_t VERSION_STORED = 10;
constexpr std::uint16_t VERSION_DEFLATE_OR_FOLDER = 20;
// Made by: MS-DOS attributes (host 0), ZIP version 2.0, or the version the entry needs when
// that is later (ZIP64 records, the later methods).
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
// 1970-01-01 as a FILETIME, and its unit: the 0x5455 field counts seconds from there in 32
// bits. Readers differ on the sign of that count, so only 1970 to 2038-01-19 are written.
constexpr std::uint64_t UNIX_EPOCH_FILETIME = io::TICKS_1601_TO_1970;
constexpr std::uint64_t FILETIME_PER_SECOND = io::TICKS_PER_SECOND;
constexpr std::uint64_t LAST_UNIX_TIME = 0x7FFFFFFF;

// Files are read and compressed this much at a time.
constexpr std::size_t READ_SIZE = 1 << 20;

struct DosTime {
    std::uint16_t date;
    std::uint16_t time;
};

struct EntryTime {
    DosTime dos;
    std::optional<std::uint32_t> unixTime;  // absent outside the range the field holds
};

// What the central directory needs of an entry once its data is written.
struct WrittenEntry {
    std::string name;
    std::uint16_t versionNeeded;
    bool zip64;  // has ZIP64 records
    std::uint16_t flags;
    std::uint16_t method;
    EntryTime time;
    std::uint32_t crc;
    std::uint64_t compressedSize;
    std::uint64_t uncompressedSize;
    std::uint64_t localHeaderOffset;
    std::uint32_t externalAttributes;
    // The data is encrypted (WinZip AES-256, AE-2): the headers name AES as the method and
    // the real one in the AES extra block, and hold no CRC-32.
    bool encrypted;
};

std::string quoted(const std::string& text) {
    return "\"" + text + "\"";
}

[[noreturn]] void refuse(const fs::path& path, const std::string& reason) {
    throw ArchiveError(path.u8string() + ": " + reason);
}

// Every entry below folder, in the archive's order.
void collect(const fs::path& folder, const std::string& prefix, std::vector<FolderEntry>& entries) {
    std::vector<fs::directory_entry> children;
    std::error_code error;
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error))
        children.push_back(*it);
    if (error) refuse(folder, "cannot list the folder: " + error.message());
    std::sort(children.begin(), children.end(),
              [](const fs::directory_entry& a, const fs::directory_entry& b) {
                  return a.path().filename().u8string() < b.path().filename().u8string();
              });
    for (const fs::directory_entry& child : children) {
        const std::string name = prefix + child.path().filename().u8string();
        const fs::file_status own = child.symlink_status();
        const fs::file_status target = child.status();
        if (fs::is_directory(target)) {
            // A link to a folder could lead back above itself; its contents are not archived.
            if (fs::is_symlink(own))
                refuse(child.path(),
                       "is a link to a folder: mksfx stops, since it does not follow links to "
                       "folders (one could lead back above itself); replace the link by the "
                       "folder, or move it out");
            entries.push_back({name + "/", child.path(), true});
            collect(child.path(), name + "/", entries);
        } else if (fs::is_regular_file(target)) {
            entries.push_back({name, child.path(), false});
        } else if (fs::is_symlink(own) && !fs::exists(target)) {
            refuse(child.path(),
                   "is a link to something that does not exist: mksfx stops; remove the link");
        } else {
            refuse(child.path(), "is neither a regular file nor a folder");
        }
    }
}

// The stub drops every character io::Path counts invalid from the paths it creates, and
// would take a colon or a backslash in a stored name for a drive or a folder. Characters
// beyond ASCII are UTF-8 sequences, which Windows takes in names.
bool isCharacterTheStubChanges(unsigned char c) {
    if (c >= 0x80) return false;
    return !io::Path::isValidNameCharacter(c) || c == ':' || c == '\\';
}

std::string describeCharacter(unsigned char c) {
    std::ostringstream text;
    if (c < 0x20)
        text << "the control character " << static_cast<int>(c);
    else
        text << quoted(std::string(1, static_cast<char>(c)));
    return text.str();
}

// Refuses a name component that the stub would have to change to create it.
void checkComponent(const FolderEntry& entry, const std::string& component) {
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
    if (utf16FromUtf8(component).size() > MAX_COMPONENT_LENGTH)
        refuse(entry.path,
               "the name " + quoted(entry.name) + " has a part longer than 255 characters");
}

// One UTF-16 unit as Windows compares names: without letter case. Covers ASCII and the
// letters of Latin-1, Latin Extended-A, Greek and Cyrillic; Windows' own table folds more.
char16_t foldedUnit(char16_t unit) {
    if (unit >= u'A' && unit <= u'Z') return unit + 0x20;
    if (unit >= 0x00C0 && unit <= 0x00DE && unit != 0x00D7) return unit + 0x20;  // À..Þ, not ×
    if (unit == 0x0178) return 0x00FF;                                           // Ÿ
    // Latin Extended-A pairs its letters as capital and small, either way round.
    const bool evenCapital =
        (unit >= 0x0100 && unit <= 0x0137) || (unit >= 0x014A && unit <= 0x0177);
    const bool oddCapital =
        (unit >= 0x0139 && unit <= 0x0148) || (unit >= 0x0179 && unit <= 0x017E);
    if (evenCapital) return unit | 1;
    if (oddCapital && (unit & 1)) return unit + 1;
    if (unit >= 0x0391 && unit <= 0x03A9 && unit != 0x03A2) return unit + 0x20;  // Α..Ω
    if (unit >= 0x0410 && unit <= 0x042F) return unit + 0x20;                    // А..Я
    if (unit >= 0x0400 && unit <= 0x040F) return unit + 0x50;                    // Ѐ..Џ
    return unit;
}

std::u16string foldedCase(const std::string& name) {
    std::u16string folded = utf16FromUtf8(name);
    for (char16_t& unit : folded) unit = foldedUnit(unit);
    return folded;
}

// Refuses one name that would not come out of the stub as it was stored; byFoldedName holds
// the names seen so far without letter case.
void checkName(const FolderEntry& entry,
               std::map<std::u16string, const FolderEntry*>& byFoldedName) {
    if (!isUtf8(entry.name))
        refuse(entry.path,
               "the name is not valid UTF-8, the form archives store names in; rename the file");
    const std::string bare =
        entry.isFolder ? entry.name.substr(0, entry.name.size() - 1) : entry.name;
    if (utf16FromUtf8(bare).size() > MAX_NAME_LENGTH)
        refuse(entry.path, "the name " + quoted(entry.name) + " is longer than " +
                               std::to_string(MAX_NAME_LENGTH) +
                               " characters, too long for a Windows path below any folder");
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

// True when a folder above the entry is in `folders` (names ending in '/').
bool isBelowAny(const std::string& name, const std::set<std::string>& folders) {
    for (std::string::size_type slash = name.find('/');
         slash != std::string::npos && slash + 1 < name.size(); slash = name.find('/', slash + 1))
        if (folders.count(name.substr(0, slash + 1)) != 0) return true;
    return false;
}

// The names that would not come out of the stub as they were stored, before any file is
// read: one message per name, every one of them, so that all can be renamed at once. What
// lies below a refused folder goes unmentioned: renaming the folder mends it.
std::vector<std::string> nameProblems(const std::vector<FolderEntry>& entries) {
    std::vector<std::string> problems;
    std::set<std::string> refusedFolders;
    std::map<std::u16string, const FolderEntry*> byFoldedName;
    for (const FolderEntry& entry : entries) {
        if (!refusedFolders.empty() && isBelowAny(entry.name, refusedFolders)) continue;
        try {
            checkName(entry, byFoldedName);
        } catch (const ArchiveError& problem) {
            problems.push_back(problem.what());
            if (entry.isFolder) refusedFolders.insert(entry.name);
        }
    }
    return problems;
}

// Refuses the folder when any name has a problem: one alone in its own message, several
// counted on the first line and then listed, one a line.
void checkNames(const fs::path& folder, const std::vector<FolderEntry>& entries) {
    if (entries.empty())
        refuse(folder, "the folder is empty; the stub cannot extract an archive without entries");
    const std::vector<std::string> problems = nameProblems(entries);
    if (problems.empty()) return;
    if (problems.size() == 1) throw ArchiveError(problems[0]);
    std::string message = folder.u8string() + ": " + std::to_string(problems.size()) +
                          " names the stub cannot create as they are stored:";
    for (const std::string& problem : problems) message += "\n  " + problem;
    throw ArchiveError(message);
}

// The modification time as the stub will read it back: local time with the zone's current
// offset (the inverse of its LocalFileTimeToFileTime), kept within the DOS range; and the
// exact UTC seconds.
EntryTime modificationTime(const fs::path& path) {
    std::uint64_t utc = 0;
    try {
        // The system's file layer takes the path in the form the command line gave the folder.
        utc = io::File(path.u8string()).modificationFileTime();
    } catch (const std::exception& error) {
        refuse(path, "cannot read the modification time: " + failureReason(error));
    }
    EntryTime time{};
    if (utc >= UNIX_EPOCH_FILETIME &&
        (utc - UNIX_EPOCH_FILETIME) / FILETIME_PER_SECOND <= LAST_UNIX_TIME)
        time.unixTime =
            static_cast<std::uint32_t>((utc - UNIX_EPOCH_FILETIME) / FILETIME_PER_SECOND);
    const FILETIME utcTime = io::toFileTime(utc);
    FILETIME localTime;
    if (FileTimeToLocalFileTime(&utcTime, &localTime) == 0)
        refuse(path, "cannot turn the modification time into local time");
    const std::uint64_t local = io::fromFileTime(localTime);
    if (local < FIRST_DOS_FILETIME) {
        time.dos = {FIRST_DOS_DATE, FIRST_DOS_TIME};
    } else if (local >= END_OF_DOS_FILETIME) {
        time.dos = {LAST_DOS_DATE, LAST_DOS_TIME};
    } else if (FileTimeToDosDateTime(&localTime, &time.dos.date, &time.dos.time) == 0) {
        refuse(path, "cannot turn the modification time into an MS-DOS date");
    }
    return time;
}

bool isAscii(const std::string& text) {
    return std::all_of(text.begin(), text.end(),
                       [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// An entry's header fields as the system's record stores them; 32-bit fields hold the ZIP64
// mark where the value is in the extra field instead.
format::zip::CentralHeader headerOf(const WrittenEntry& entry, const std::string& extraField) {
    format::zip::CentralHeader header;
    header.versionMadeBy.set(std::max(entry.versionNeeded, VERSION_MADE_BY));
    header.versionNeeded.set(entry.versionNeeded);
    header.flags.set(entry.flags);
    header.method.set(entry.encrypted ? format::zip::METHOD_AES : entry.method);
    if (entry.encrypted)
        header.versionNeeded.set(
            std::max<std::uint16_t>(entry.versionNeeded, format::zip::VERSION_AES));
    header.modDate.set(entry.time.dos.date);
    header.modTime.set(entry.time.dos.time);
    header.crc32.set(entry.encrypted ? 0 : entry.crc);
    auto field = [](std::uint64_t value) {
        return needsZip64(value) ? format::zip::ZIP64_MARK_32 : static_cast<std::uint32_t>(value);
    };
    header.compressedSize.set(field(entry.compressedSize));
    header.uncompressedSize.set(field(entry.uncompressedSize));
    header.localHeaderOffset.set(field(entry.localHeaderOffset));
    header.externalAttributes.set(entry.externalAttributes);
    header.fileName.set(entry.name);
    header.extraField.set(extraField);
    return header;
}

std::string timeField(const WrittenEntry& entry) {
    std::string fields =
        entry.time.unixTime ? zipextras::unixTimeField(*entry.time.unixTime) : std::string();
    if (entry.encrypted) fields += AesEntryEncryption::extraField(entry.method);
    return fields;
}

// The local header carries both sizes in its ZIP64 field when either needs it (the
// compressed size is never the larger one), and never the offset.
std::string localHeaderBytes(const WrittenEntry& entry) {
    std::string extra;
    if (needsZip64(entry.uncompressedSize))
        extra = zipextras::zip64Field(entry.uncompressedSize, entry.compressedSize, std::nullopt);
    format::zip::CentralHeader header = headerOf(entry, extra + timeField(entry));
    if (needsZip64(entry.uncompressedSize)) {
        header.compressedSize.set(format::zip::ZIP64_MARK_32);
        header.uncompressedSize.set(format::zip::ZIP64_MARK_32);
    }
    std::string bytes;
    StringSink output(bytes);
    header.writeLocal(output);
    return bytes;
}

// The central header's ZIP64 field holds exactly the values whose own fields are marked.
void writeCentralHeader(const WrittenEntry& entry, stream::Output& output) {
    std::string extra;
    auto ifLarge = [](std::uint64_t value) {
        return needsZip64(value) ? std::optional<std::uint64_t>(value) : std::nullopt;
    };
    if (needsZip64(entry.uncompressedSize) || needsZip64(entry.localHeaderOffset))
        extra =
            zipextras::zip64Field(ifLarge(entry.uncompressedSize), ifLarge(entry.compressedSize),
                                  ifLarge(entry.localHeaderOffset));
    headerOf(entry, extra + timeField(entry)).write(output);
}

// Reads a file in pieces into a buffer it borrows, checking that the file has exactly the
// size it had when it was measured.
class SourceFile final : public PieceSource {
public:
    SourceFile(const fs::path& path, std::uint64_t size, std::string& buffer)
        : path_(path), size_(size), file_(path.u8string()), buffer_(buffer) {
        try {
            file_.open();
        } catch (const std::exception& failure) {
            refuse(path, "cannot read: " + failureReason(failure));
        }
    }
    ~SourceFile() {
        try {
            file_.close();
        } catch (const std::exception&) {
            // Read only: nothing is lost when the close fails.
        }
    }
    SourceFile(const SourceFile&) = delete;
    SourceFile& operator=(const SourceFile&) = delete;

    // The next piece, empty at the end; the CRC-32 so far is crc().
    std::pair<const char*, std::size_t> next() override {
        const auto wanted =
            static_cast<std::size_t>(std::min<std::uint64_t>(buffer_.size(), size_ - done_));
        if (wanted == 0) {
            char more;
            if (readUpTo(&more, 1) != 0) changed();
            return {nullptr, 0};
        }
        if (readUpTo(&buffer_[0], wanted) != wanted) changed();
        crc_ = algorithm::Crc32::advance(
            crc_, reinterpret_cast<const std::uint8_t*>(buffer_.data()), wanted);
        done_ += wanted;
        return {buffer_.data(), wanted};
    }

    std::uint32_t crc() const { return ~crc_; }

private:
    // Fewer bytes only at the end of the file.
    std::size_t readUpTo(char* bytes, std::size_t count) {
        std::size_t done = 0;
        try {
            while (done < count) {
                const std::uint32_t got =
                    file_.read(bytes + done, static_cast<std::uint32_t>(count - done));
                if (got == 0) break;
                done += got;
            }
        } catch (const std::exception& failure) {
            refuse(path_, "cannot read: " + failureReason(failure));
        }
        return done;
    }

    [[noreturn]] void changed() const {
        refuse(path_, "cannot read: the file changed while it was archived");
    }

    fs::path path_;
    std::uint64_t size_;
    io::File file_;
    std::string& buffer_;
    std::uint64_t done_ = 0;
    std::uint32_t crc_ = 0xFFFFFFFF;
};

// Writes data of an entry into the sink, encrypted when it is.
void emit(ArchiveSink& sink, std::optional<AesEntryEncryption>& encryption, const char* data,
          std::uint32_t count) {
    sink.write(encryption ? encryption->encrypt(data, count) : data, count);
}

// Counts what a compressor writes into the sink, and stops it once the entry is no smaller
// than its file, which is then stored instead.
class SinkOutput final : public CompressedOutput {
public:
    SinkOutput(ArchiveSink& sink, std::optional<AesEntryEncryption>& encryption, std::uint64_t size)
        : sink_(sink), encryption_(encryption), size_(size) {}

    bool write(const char* bytes, std::size_t count) override {
        while (count != 0) {
            const auto piece = static_cast<std::uint32_t>(std::min<std::size_t>(count, 1u << 30));
            emit(sink_, encryption_, bytes, piece);
            bytes += piece;
            count -= piece;
            written_ += piece;
        }
        return written_ < size_;
    }
    std::uint64_t written() const { return written_; }

private:
    ArchiveSink& sink_;
    std::optional<AesEntryEncryption>& encryption_;
    std::uint64_t size_;
    std::uint64_t written_ = 0;
};

// Writes the entries one after another into the sink, with one read buffer and one
// compressor for all of them: a folder of many small files costs little per file.
class EntryWriter {
public:
    EntryWriter(Compression compression, int level, ArchiveSink& sink,
                const std::optional<std::string>& password)
        : compression_(compression),
          level_(level),
          sink_(sink),
          input_(READ_SIZE, '\0'),
          password_(password) {}

    // Writes the entry's local header and data; answers what its central header needs.
    WrittenEntry add(const FolderEntry& source);

private:
    void copyStored(const fs::path& path, std::uint64_t size, WrittenEntry& entry);
    bool compressInto(const fs::path& path, std::uint64_t size, WrittenEntry& entry);

    Compression compression_;
    int level_;
    ArchiveSink& sink_;
    std::string input_;
    std::unique_ptr<EntryCompressor> compressor_;  // made for the first file that needs it
    const std::optional<std::string>& password_;
    // The encryption of the entry being written, when there is a password.
    std::optional<AesEntryEncryption> encryption_;
};

void EntryWriter::copyStored(const fs::path& path, std::uint64_t size, WrittenEntry& entry) {
    SourceFile file(path, size, input_);
    for (auto piece = file.next(); piece.second != 0; piece = file.next())
        emit(sink_, encryption_, piece.first, static_cast<std::uint32_t>(piece.second));
    entry.crc = file.crc();
    entry.compressedSize = size;
}

// Compresses the file into the sink; answers false, having written an unknown part, as soon
// as the compressed form reaches the file's size, when it would be stored anyway.
bool EntryWriter::compressInto(const fs::path& path, std::uint64_t size, WrittenEntry& entry) {
    SourceFile file(path, size, input_);
    SinkOutput output(sink_, encryption_, size);
    try {
        if (!compressor_) compressor_ = createCompressor(compression_, level_);
        if (!compressor_->compress(file, size, output)) return false;
    } catch (const CompressorFailure& failure) {
        refuse(path, failure.what());
    }
    // The whole file was read: its last piece was the empty one.
    entry.crc = file.crc();
    entry.compressedSize = output.written();
    return true;
}

WrittenEntry EntryWriter::add(const FolderEntry& source) {
    WrittenEntry entry{};
    entry.name = source.name;
    entry.flags = isAscii(source.name) ? 0 : format::zip::FLAG_UTF8;
    entry.time = modificationTime(source.path);
    entry.localHeaderOffset = sink_.tell();
    std::uint64_t size = 0;
    if (source.isFolder) {
        entry.externalAttributes = ATTRIBUTE_FOLDER;
    } else {
        std::error_code error;
        size = fs::file_size(source.path, error);
        if (error) refuse(source.path, "cannot read: " + error.message());
        entry.externalAttributes = ATTRIBUTE_ARCHIVE;
    }
    entry.uncompressedSize = size;
    entry.compressedSize = size;  // until known: the ZIP64 choice follows the larger size
    entry.encrypted = password_.has_value() && !source.isFolder;
    encryption_.reset();
    if (entry.encrypted) {
        // The local header's sizes go to its ZIP64 field by the uncompressed size alone.
        if (needsZip64(size + AesEntryEncryption::OVERHEAD) != needsZip64(size))
            refuse(source.path,
                   "is too close to 4 GiB to be encrypted (leave out the password, or split it)");
        entry.flags |= format::zip::FLAG_ENCRYPTED;
        encryption_.emplace(*password_);
    }
    entry.zip64 = needsZip64(size) || needsZip64(entry.localHeaderOffset);
    const MethodChoice& choice = methodChoice(compression_);
    const bool compressing = compression_ != Compression::Store && size != 0;
    // The later methods need the version their row of the method table states; ZIP64 records
    // need 4.5.
    auto versionFor = [&](std::uint16_t method) -> std::uint16_t {
        std::uint16_t version = method == METHOD_STORED && !source.isFolder
                                    ? VERSION_STORED
                                    : VERSION_DEFLATE_OR_FOLDER;
        if (method != METHOD_STORED && method != METHOD_DEFLATED)
            version = std::max<std::uint16_t>(version, algorithm::findMethod(method)->version);
        if (entry.zip64) version = std::max(version, format::zip::VERSION_ZIP64);
        return version;
    };
    const std::uint16_t plainFlags = entry.flags;
    entry.method = compressing ? choice.zipMethod : METHOD_STORED;
    entry.versionNeeded = versionFor(entry.method);
    const std::string provisional = localHeaderBytes(entry);
    sink_.write(provisional.data(), static_cast<std::uint32_t>(provisional.size()));
    if (source.isFolder) return entry;

    if (encryption_) {
        const std::string& header = encryption_->header();
        sink_.write(header.data(), static_cast<std::uint32_t>(header.size()));
    }
    const ArchiveSink::Mark data = sink_.mark();
    if (!compressing || !compressInto(source.path, size, entry)) {
        if (compressing) sink_.rewind(data);
        if (compressing && encryption_) encryption_->restart();
        entry.method = METHOD_STORED;
        entry.versionNeeded = versionFor(METHOD_STORED);
        entry.flags = plainFlags;
        copyStored(source.path, size, entry);
    } else {
        entry.flags = plainFlags | compressor_->flags();
    }
    if (encryption_) {
        const std::string code = encryption_->code();
        sink_.write(code.data(), static_cast<std::uint32_t>(code.size()));
        entry.compressedSize += AesEntryEncryption::OVERHEAD;
        encryption_.reset();
    }
    const std::string final = localHeaderBytes(entry);
    if (final.size() != provisional.size())
        throw ArchiveError("internal error: a local header changed its size");
    sink_.overwrite(entry.localHeaderOffset, final);
    return entry;
}

}  // namespace

std::vector<FolderEntry> listFolder(const std::string& folder) {
    const fs::path root = fs::u8path(folder);
    std::error_code error;
    if (!fs::is_directory(root, error)) refuse(root, "not a folder");
    std::vector<FolderEntry> entries;
    collect(root, "", entries);
    checkNames(root, entries);
    return entries;
}

WrittenArchive writeFolderArchive(const std::vector<FolderEntry>& entries, Compression compression,
                                  int level, ArchiveSink& sink,
                                  const std::optional<std::string>& password) {
    const MethodChoice& choice = methodChoice(compression);
    if (level < choice.lowestLevel || level > choice.highestLevel)
        throw ArchiveError(std::string("the ") + choice.name + " level must be " +
                           std::to_string(choice.lowestLevel) + " to " +
                           std::to_string(choice.highestLevel));
    if (!choice.available)
        throw ArchiveError(std::string("this mksfx cannot write ") + choice.name);
    WrittenArchive result{entries.size(), false};
    std::vector<WrittenEntry> directory;
    directory.reserve(entries.size());
    EntryWriter writer(compression, level, sink, password);
    for (const FolderEntry& entry : entries) {
        directory.push_back(writer.add(entry));
        result.zip64 = result.zip64 || directory.back().zip64;
    }
    const std::uint64_t directoryOffset = sink.tell();
    for (const WrittenEntry& entry : directory) writeCentralHeader(entry, sink);
    const std::uint64_t directorySize = sink.tell() - directoryOffset;
    const std::uint64_t count = directory.size();

    format::zip::EndHeader end;
    const bool zip64End =
        count > MAX_CLASSIC_ENTRIES || needsZip64(directoryOffset) || needsZip64(directorySize);
    if (zip64End) {
        result.zip64 = true;
        zipextras::writeZip64End(sink, count, directorySize, directoryOffset, sink.tell());
    }
    // Fields too small for their value hold the mark; the ZIP64 end record has them all.
    const auto entryCount = count > MAX_CLASSIC_ENTRIES ? format::zip::ZIP64_MARK_16
                                                        : static_cast<std::uint16_t>(count);
    end.entriesOnDisk.set(entryCount);
    end.totalEntries.set(entryCount);
    end.centralDirectorySize.set(needsZip64(directorySize)
                                     ? format::zip::ZIP64_MARK_32
                                     : static_cast<std::uint32_t>(directorySize));
    end.centralDirectoryOffset.set(needsZip64(directoryOffset)
                                       ? format::zip::ZIP64_MARK_32
                                       : static_cast<std::uint32_t>(directoryOffset));
    end.write(sink);
    sink.flush();
    return result;
}

std::string archiveFolder(const std::string& folder, Compression compression, int level,
                          const std::optional<std::string>& password) {
    std::string archive;
    StringSink sink(archive);
    writeFolderArchive(listFolder(folder), compression, level, sink, password);
    return archive;
}

}  // namespace builder
