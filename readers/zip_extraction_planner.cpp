// The planning half of ZIP extraction: checks, names, folders, files and notifications, in
// archive order.

#include "readers/zip_extraction_planner.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "codecs/decoder_buffers.h"
#include "codecs/method_table.h"
#include "crypto/winzip_aes.h"
#include "crypto/zip_crypto.h"
#include "engine/engine.h"
#include "engine/format_reader.h"
#include "errors/corvalt5_exception.h"
#include "errors/io_exception.h"
#include "io/file.h"
#include "readers/entry_names.h"
#include "readers/refused_method.h"
#include "readers/zip_entry_fields.h"
#include "readers/zip_entry_pool.h"
#include "stream/file_output.h"
#include "stream/positioned_input.h"
#include "stream/read_ahead_input.h"
#include "stream/seekable_input.h"
#include "zip/fat_time.h"
#include "zip/zip_format.h"

namespace engine5 {

namespace {

const char* const BAD_DIRECTORY_ENTRY = "invalid central directory entry in zip reader";
const char* const REFUSED_ENTRY = "unsupported compression method in zip reader";
// A method without a decoder is named by number and name, between these:
// "unsupported compression method 96 (JPEG) in zip reader".
const char* const REFUSED_METHOD_BEFORE = "unsupported compression method ";
const char* const REFUSED_METHOD_AFTER = " in zip reader";
const char* const ENCRYPTED_ENTRY = "encrypted entries not supported by zip reader";
const char* const NO_LOCAL_HEADER = "cannot locate a local header in zip reader";
const char* const BAD_LOCAL_HEADER = "bad local header in zip reader";
const char* const OVERLAPPING_ENTRIES = "overlapping entries in zip reader";
const char* const PASSWORD_NEEDED = "a password is needed for the encrypted entries in zip reader";
const char* const WRONG_PASSWORD = "wrong password for an encrypted entry in zip reader";
const char* const SHORT_ENCRYPTED_ENTRY = "encrypted entry too short in zip reader";

// Attempts the reader base gets for every output file and folder.
constexpr int OUTPUT_ATTEMPTS = 256;

// The planner reads the archive forward through one read-ahead buffer: the directory and
// every local header, so that neighbouring headers cost one system read between them instead
// of a few each.
constexpr std::uint32_t ARCHIVE_READ_AHEAD = 65536;

using format::zip::FLAG_ENCRYPTED;
using zipfields::applyTimes;
using zipfields::CentralValues;
using zipfields::centralValues;
using zipfields::endsWithBackslash;
using zipfields::hostOf;
using zipfields::LocalSizes;
using zipfields::localSizes;
using zipfields::readChecked;
using zipfields::withoutTrailingSlash;

// What the directory knows better than a local header whose sizes follow its data. A writer
// that streams may leave the local time empty as well (date 0 is no date at all): the
// directory has the real one.
void takeDirectoryFields(format::zip::LocalHeader& header, const ZipEntry& entry) {
    if (!header.hasDataDescriptor()) return;
    header.crc32.set(entry.crc32);
    if (header.modDate.read() == 0 && header.modTime.read() == 0) {
        header.modDate.set(entry.modDate);
        header.modTime.set(entry.modTime);
    }
}

// The times to give the entry's file or folder: the exact times of the local extra field,
// else those of the central one, else the UTC time of the MS-DOS fields. Fields that are no
// valid date and time (date 0, month 0, 0xFFFF) give none: such a file keeps the time it was
// created with.
format::zip::ExactTimes entryTimes(const format::zip::LocalHeader& header, const ZipEntry& entry,
                                   const std::vector<CentralExtras>& centralExtras,
                                   DosTimeConversion& last) {
    format::zip::ExactTimes times = format::zip::readExactTimes(header.extraField.read());
    if (times.modification) return times;
    if (entry.centralExtras != ZipEntry::NO_CENTRAL_EXTRAS &&
        centralExtras[entry.centralExtras].times.modification)
        return centralExtras[entry.centralExtras].times;
    const std::uint32_t dosTime =
        std::uint32_t{header.modDate.read()} << 16 | header.modTime.read();
    if (!last.made || last.dosTime != dosTime) {
        last.utc.reset();
        try {
            last.utc = format::zip::FatTime(header.modDate.read(), header.modTime.read()).utcTime();
        } catch (const generic::exception&) {
        }
        last.dosTime = dosTime;
        last.made = true;
    }
    times.modification = last.utc;
    return times;
}

bool isEncrypted(std::uint16_t flags) {
    return (flags & FLAG_ENCRYPTED) != 0;
}

// What a WinZip AES entry's extra field says; none when it has no readable block.
std::optional<crypto::WinZipAesExtra> aesExtraOf(const std::string& extraField) {
    const auto block = format::zip::findExtraBlock(extraField, format::zip::EXTRA_WINZIP_AES);
    if (!block) return std::nullopt;
    return crypto::readWinZipAesExtra(*block);
}

// The method that compressed the entry's data: a WinZip AES entry names it in its extra
// block (without a readable one, AES itself, which no decoder decodes).
std::uint16_t dataMethod(const format::zip::CentralHeader& header) {
    const std::uint16_t method = header.method.read();
    if (!isEncrypted(header.flags.read()) || method != format::zip::METHOD_AES) return method;
    const std::optional<crypto::WinZipAesExtra> aes = aesExtraOf(header.extraField.read());
    return aes ? aes->method : method;
}

// The method table decides, by the entry's data method and the version it needs. A WinZip
// AES entry states the version of AES, which asks for nothing beyond the method's own.
bool isRefusedEntry(const format::zip::CentralHeader& header) {
    std::uint8_t version = static_cast<std::uint8_t>(header.versionNeeded.read() & 0xFF);
    if (isEncrypted(header.flags.read()) && header.method.read() == format::zip::METHOD_AES &&
        version <= format::zip::VERSION_AES)
        version = std::min<std::uint8_t>(version, format::zip::VERSION_ZIP64);
    return algorithm::extractableMethod(dataMethod(header), version) == nullptr;
}

// Encryption the reader cannot read (PKWARE's strong encryption) is told apart from the other
// refusals so that the user learns why; it is checked first.
bool isUnreadableEncryption(const format::zip::CentralHeader& header) {
    const std::uint16_t flags = header.flags.read();
    return isEncrypted(flags) && (flags & format::zip::FLAG_STRONG_ENCRYPTION) != 0;
}

// The local header's name decoded; the central header knows the writer's system, and its
// Unicode Path block serves a local header without one.
std::string decodedName(const format::zip::LocalHeader& header, const ZipEntry& entry,
                        const std::vector<CentralExtras>& centralExtras) {
    const std::string noOtherField;
    const std::string& central = entry.centralExtras == ZipEntry::NO_CENTRAL_EXTRAS
                                     ? noOtherField
                                     : centralExtras[entry.centralExtras].unicodePathField;
    return entrynames::decodeName(
        {header.fileName.read(), static_cast<std::uint16_t>(header.flags.read() | entry.nameFlags),
         entry.host, header.extraField.read(), central});
}

bool isFolderEntry(const format::zip::LocalHeader& header, const ZipEntry& entry,
                   const std::vector<CentralExtras>& centralExtras) {
    if (header.isDirectory()) return true;
    const std::string& stored = header.fileName.read();
    // Most names end otherwise: they are not decoded here a second time.
    return !stored.empty() && stored.back() == '\\' &&
           endsWithBackslash(stored, decodedName(header, entry, centralExtras));
}

}  // namespace

ZipExtractionPlanner::ZipExtractionPlanner(FormatReader& names, Engine& engine,
                                           const ZipDirectory& directory,
                                           std::uint64_t centralDirectoryPosition,
                                           ZipTestPass* testPass,
                                           std::unique_ptr<algorithm::DecoderBuffers>& spareBuffers)
    : names_(names),
      engine_(engine),
      directory_(directory),
      centralDirectoryPosition_(centralDirectoryPosition),
      testPass_(testPass),
      spareBuffers_(spareBuffers) {}

ZipExtractionPlanner::~ZipExtractionPlanner() = default;

void ZipExtractionPlanner::run(stream::SeekableInput& archive) {
    bytesDone_ = 0;
    folderTimes_.clear();
    if (!spareBuffers_) spareBuffers_ = std::make_unique<algorithm::DecoderBuffers>();
    // The planner's own view of the archive, read forward through one read-ahead buffer.
    stream::PositionedInput view(archive, archive.tell(), stream::PositionedInput::NO_END);
    stream::ReadAheadInput input(view, ARCHIVE_READ_AHEAD);

    // The directory must begin with a central header before anything else is read.
    input.seek(centralDirectoryPosition_);
    readChecked(input, centralHeader_);
    if (!centralHeader_.isValid())
        generic::raise<corvalt5::exception::BadFormat>(BAD_DIRECTORY_ENTRY);
    input.seek(centralDirectoryPosition_);

    // Every entry is checked before the first byte is written: one refused entry refuses the
    // whole archive.
    std::vector<ZipEntry> entries;
    // The first entry's name, which chooses the offset base.
    std::string firstName;
    // Kept in a test pass only, to name an entry that fails.
    std::vector<std::string> names;
    centralExtras_.clear();
    // A count is only a claim: no more entries than the directory's bytes can hold are
    // reserved for.
    entries.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(
        directory_.entries, directory_.size / format::zip::CentralHeader::FIXED_SIZE)));
    for (std::uint64_t index = 0; index < directory_.entries; ++index) {
        if (testPass_) testPass_->entryName.clear();
        readChecked(input, centralHeader_);
        if (!centralHeader_.isValid())
            generic::raise<corvalt5::exception::BadFormat>(BAD_DIRECTORY_ENTRY);
        if (testPass_) testPass_->entryName = centralHeader_.fileName.read();
        const CentralValues central = centralValues(centralHeader_);
        if (isUnreadableEncryption(centralHeader_))
            generic::raise<corvalt5::exception::UnsupportedMethod>(ENCRYPTED_ENTRY);
        if (isRefusedEntry(centralHeader_)) {
            const std::uint16_t method = dataMethod(centralHeader_);
            if (algorithm::decodableMethod(method) == nullptr)
                generic::raise<corvalt5::exception::UnsupportedMethod>(
                    REFUSED_METHOD_BEFORE + methodNumberAndName(method) + REFUSED_METHOD_AFTER);
            // A method the stub decodes, in a later version than its row accepts.
            generic::raise<corvalt5::exception::UnsupportedMethod>(REFUSED_ENTRY);
        }
        ZipEntry entry;
        entry.localHeaderOffset = central.values.localHeaderOffset;
        entry.compressedSize = central.values.compressedSize;
        entry.crc32 = centralHeader_.crc32.read();
        entry.uncompressedSize = central.values.uncompressedSize;
        entry.modDate = centralHeader_.modDate.read();
        entry.modTime = centralHeader_.modTime.read();
        entry.host = hostOf(centralHeader_);
        entry.nameFlags =
            static_cast<std::uint16_t>(centralHeader_.flags.read() & format::zip::FLAG_UTF8);
        const std::string& extraField = centralHeader_.extraField.read();
        CentralExtras extras{format::zip::readExactTimes(extraField), std::string()};
        if (format::zip::findExtraBlock(extraField, format::zip::EXTRA_UNICODE_PATH))
            extras.unicodePathField = extraField;
        if (extras.times.modification || extras.times.access || extras.times.creation ||
            !extras.unicodePathField.empty()) {
            entry.centralExtras = static_cast<std::uint32_t>(centralExtras_.size());
            centralExtras_.push_back(std::move(extras));
        }
        if (testPass_) names.push_back(centralHeader_.fileName.read());
        if (entries.empty()) firstName = centralHeader_.fileName.read();
        entries.push_back(entry);
    }
    if (!entries.empty()) chooseOffsetBase(input, entries.front(), firstName);
    refuseOverlappingEntries(input, entries);

    names_.beginExtraction();
    // Workers write files only: a test pass writes into one output, in order. A handler of
    // partialOutputRemoval is asked on the thread that extracts: it keeps one thread. So do
    // the modes that replace or keep existing files: a kept file finishes its entry at once,
    // and a later entry of the same name may replace a file an earlier job still writes.
    if (!testPass_ && extractionWorkers() > 1 && engine_.partialOutputRemoval.empty() &&
        engine_.existingFiles.read() == ExistingFiles::Keep) {
        pool_ = std::make_unique<ZipEntryPool>(engine_, archive, extractionWorkers());
        if (!pool_->running()) pool_.reset();
    }
    // When an exception leaves, the planner's end ends the pool: it stops the jobs still under
    // way and removes their files.
    try {
        planEntries(archive, input, entries, names);
        if (pool_) pool_->finish();
    } catch (const corvalt5::exception::Evacuation&) {
        throw;
    } catch (...) {
        // The jobs handed over come before the failure: they end as on one thread, and the
        // first of their failures is the one to report.
        if (pool_) pool_->finish();
        throw;
    }
    pool_.reset();
    if (testPass_) testPass_->entryName.clear();
    setFolderTimes();
}

void ZipExtractionPlanner::planEntries(stream::SeekableInput& archive,
                                       stream::ReadAheadInput& input,
                                       const std::vector<ZipEntry>& entries,
                                       const std::vector<std::string>& names) {
    for (std::size_t index = 0; index < entries.size(); ++index) {
        const ZipEntry& entry = entries[index];
        if (testPass_) testPass_->entryName = names[index];
        format::zip::LocalHeader header;
        locateLocalHeader(input, entry, header);
        if (!header.isValid()) generic::raise<corvalt5::exception::BadFormat>(BAD_LOCAL_HEADER);
        takeDirectoryFields(header, entry);
        bool tested = true;
        if (isFolderEntry(header, entry, centralExtras_)) {
            extractFolderEntry(header, entry);
        } else {
            tested = extractFileEntry(archive, input, entry, header);
        }
        if (testPass_ && tested) ++testPass_->entriesPassed;
    }
}

void ZipExtractionPlanner::setFolderTimes() {
    for (const auto& [path, times] : folderTimes_) {
        io::File folder(path);
        // The files are out and complete; a folder that keeps the time of its making is no
        // reason to fail the extraction now.
        try {
            applyTimes(folder, times);
        } catch (const io::Exception&) {
        }
    }
    folderTimes_.clear();
}

void ZipExtractionPlanner::chooseOffsetBase(stream::SeekableInput& input, const ZipEntry& first,
                                            const std::string& firstName) {
    const std::uint64_t base = startOffset();
    // Without a first header at either reading, the directory's own reading is the evidence.
    offsetBase_ = base != 0 && centralDirectoryPosition_ - directory_.offset == base
                      ? base
                      : std::uint64_t{0};
    if (base == 0) return;
    format::zip::LocalHeader header;
    for (const std::uint64_t candidate : {base, std::uint64_t{0}}) {
        if (first.localHeaderOffset > ~std::uint64_t{0} - candidate) continue;
        if (readLocalHeaderAt(input, candidate + first.localHeaderOffset, header) &&
            header.isValid() && header.fileName.read() == firstName) {
            offsetBase_ = candidate;
            return;
        }
    }
}

void ZipExtractionPlanner::refuseOverlappingEntries(stream::SeekableInput& input,
                                                    const std::vector<ZipEntry>& entries) {
    // The span of every entry found (local header and data), sorted and compared with its
    // neighbour once all are known. Refusing as soon as the spans found hold more bytes of
    // the file than it has (then two of them must share bytes) bounds the reading: the
    // headers read before lie in disjoint parts of the file but for the last one.
    std::vector<std::pair<std::uint64_t, std::uint64_t>> spans;
    spans.reserve(entries.size());
    const std::uint64_t fileSize = input.size();
    std::uint64_t bytesClaimed = 0;
    // No read is spent where a header's fixed part cannot fit before the file's end.
    const auto fits = [fileSize](std::uint64_t position) {
        return fileSize >= format::zip::LocalHeader::FIXED_SIZE &&
               position <= fileSize - format::zip::LocalHeader::FIXED_SIZE;
    };
    format::zip::LocalHeader header;
    // An entry whose local header is missing fails in its turn: the
    // entries before it are still extracted.
    for (const ZipEntry& entry : entries) {
        const std::uint64_t start = headerPosition(entry);
        if (!fits(start) || !readLocalHeaderAt(input, start, header)) continue;
        const std::uint64_t dataStart = input.tell();
        const std::uint64_t compressed = localSizes(header, entry).compressed;
        // An end beyond 2^64 is beyond every file: it overlaps whatever follows.
        const std::uint64_t end =
            compressed > ~std::uint64_t{0} - dataStart ? ~std::uint64_t{0} : dataStart + compressed;
        spans.emplace_back(start, end);
        // What lies beyond the file's end is no bytes of it: an entry that claims more data
        // than there is fails in its turn, it overlaps nothing by that alone.
        bytesClaimed += std::min(end, fileSize) - std::min(start, fileSize);
        if (bytesClaimed > fileSize)
            generic::raise<corvalt5::exception::BadFormat>(OVERLAPPING_ENTRIES);
    }
    std::sort(spans.begin(), spans.end());
    for (std::size_t i = 1; i < spans.size(); ++i)
        if (spans[i].first < spans[i - 1].second)
            generic::raise<corvalt5::exception::BadFormat>(OVERLAPPING_ENTRIES);
}

bool ZipExtractionPlanner::readLocalHeaderAt(stream::SeekableInput& input, std::uint64_t position,
                                             format::zip::LocalHeader& header) {
    try {
        input.seek(position);
        // The data follows the header: that is where the decoder starts reading.
        readChecked(input, header);
        return true;
    } catch (const generic::exception&) {
        return false;
    }
}

void ZipExtractionPlanner::locateLocalHeader(stream::SeekableInput& input, const ZipEntry& entry,
                                             format::zip::LocalHeader& header) {
    const std::uint64_t position = headerPosition(entry);
    if (position == ZipReader::NOT_FOUND || !readLocalHeaderAt(input, position, header))
        generic::raise<corvalt5::exception::BadFormat>(NO_LOCAL_HEADER);
}

void ZipExtractionPlanner::reportProgress() {
    const std::uint64_t position = pool_ ? pool_->position() : bytesDone_;
    if (!engine_.progress.raise(static_cast<std::uint32_t>(position)))
        generic::raise<corvalt5::exception::Evacuation>();
}

void ZipExtractionPlanner::extractFolderEntry(const format::zip::LocalHeader& header,
                                              const ZipEntry& entry) {
    if (testPass_) return;
    // A folder writes no data and so reports no progress of its own; without this report an
    // archive made mostly of folders would give the shell no moment to hear a stop request.
    reportProgress();
    const std::string name = withoutTrailingSlash(decodedName(header, entry, centralExtras_));
    // "./", as some writers list the archive's root, is the destination: nothing to make.
    if (names_.namesTheDestination(name)) return;
    std::string path = names_.mapOutputPath(name);
    names_.createOutputFolder(path, OUTPUT_ATTEMPTS);
    folderTimes_.emplace_back(path, entryTimes(header, entry, centralExtras_, lastDosTime_));
}

bool ZipExtractionPlanner::extractFileEntry(stream::SeekableInput& archive,
                                            stream::ReadAheadInput& input, const ZipEntry& entry,
                                            const format::zip::LocalHeader& header) {
    // Everything the job needs to know of the entry.
    ZipEntryWork work;
    work.sizes = localSizes(header, entry);
    work.method = header.method.read();
    work.flags = header.flags.read();
    work.crc32 = header.crc32.read();
    // A test pass writes no file.
    std::unique_ptr<stream::FileOutput> output;
    // The temporary file and the existing one it replaces once complete, if so decided.
    std::string replacement;
    std::string replaced;
    std::string outputPathCreated;
    if (!testPass_) {
        const LocalSizes sizes = localSizes(header, entry);
        const std::string outputPath =
            names_.mapOutputPath(decodedName(header, entry, centralExtras_));
        {
            // The item record counts in 32 bits.
            FileItem& file = engine_.currentFile.readForChange();
            file.compressedSize.set(static_cast<std::uint32_t>(sizes.compressed));
            file.uncompressedSize.set(static_cast<std::uint32_t>(sizes.uncompressed));
            file.name.set(outputPath);
        }

        if (!engine_.itemApproval.raise(static_cast<std::uint32_t>(entry.localHeaderOffset))) {
            bytesDone_ += sizes.uncompressed;
            if (pool_) pool_->account(sizes.uncompressed);
            reportProgress();
            return true;
        }
    }
    // The password is checked before the file exists: a wrong one leaves nothing behind.
    if (isEncrypted(work.flags) && !prepareDecryption(input, header, work)) {
        testPass_->untested.push_back(testPass_->entryName);
        bytesDone_ += work.sizes.uncompressed;
        return false;
    }
    if (!testPass_) {
        // A handler of itemApproval may have redirected the file.
        std::string path = engine_.currentFile.read().name.read();
        output = std::make_unique<stream::FileOutput>();
        const format::zip::ExactTimes times =
            entryTimes(header, entry, centralExtras_, lastDosTime_);
        const FormatReader::ItemFile made = names_.createItemFile(
            *output, path, OUTPUT_ATTEMPTS, times.modification.value_or(0), replaced);
        if (made == FormatReader::ItemFile::Skipped) {
            // The file that exists stays, and stands for the entry: it is the file of that
            // name now, finished as far as this extraction goes.
            bytesDone_ += work.sizes.uncompressed;
            reportProgress();
            engine_.itemFinished.raise();
            engine_.currentFile.readForChange().reset();
            return true;
        }
        if (made == FormatReader::ItemFile::Replacing) replacement = path;
        outputPathCreated = path;
    }
    work.dataPosition = input.tell();
    work.progressStart = bytesDone_;
    if (testPass_) {
        work.testOutput = &testPass_->output;
    } else {
        work.times = entryTimes(header, entry, centralExtras_, lastDosTime_);
        work.replacement = replacement;
        work.replaced = replaced;
    }
    if (pool_) {
        // The file's record is done with once the file exists: its itemFinished comes in
        // archive order when its job is collected, and the next entry's record may be in
        // currentFile by then.
        engine_.currentFile.readForChange().reset();
        pool_->submit(work, std::move(output), outputPathCreated, input.bufferedBytes(),
                      input.bufferedCount());
        return true;
    }
    {
        ZipEntryJob job(engine_, archive, work, std::move(output), spareBuffers_);
        // What the planner read of the data already.
        job.preload(input.bufferedBytes(), input.bufferedCount());
        job.run();
        bytesDone_ = job.progressEnd();
    }
    if (testPass_) return true;
    engine_.itemFinished.raise();
    engine_.currentFile.readForChange().reset();
    return true;
}

bool ZipExtractionPlanner::askPassword(bool again) {
    PasswordRequest request;
    request.again = again;
    if (!engine_.passwordRequest.raise(request)) generic::raise<corvalt5::exception::Evacuation>();
    password_ = std::move(request.password);
    return password_.has_value();
}

bool ZipExtractionPlanner::prepareDecryption(stream::ReadAheadInput& input,
                                             const format::zip::LocalHeader& header,
                                             ZipEntryWork& work) {
    // What stands before the encrypted data (the salt and verifier, or the 12-byte header)
    // and after it (the authentication code).
    std::optional<crypto::WinZipAesExtra> aes;
    std::uint32_t leading = crypto::ZipCryptoDecipher::HEADER_SIZE;
    std::uint32_t trailing = 0;
    if (work.method == format::zip::METHOD_AES) {
        aes = aesExtraOf(header.extraField.read());
        if (!aes) generic::raise<corvalt5::exception::BadFormat>(BAD_LOCAL_HEADER);
        work.method = aes->method;
        leading = crypto::winZipAesSaltSize(aes->strength) + crypto::WINZIP_AES_VERIFIER_SIZE;
        trailing = crypto::WINZIP_AES_CODE_SIZE;
        work.checksCrc = aes->vendorVersion == crypto::WINZIP_AES_VENDOR_AE1;
    }
    if (work.sizes.compressed < leading + trailing)
        generic::raise<corvalt5::exception::BadData>(SHORT_ENCRYPTED_ENTRY);
    std::uint8_t lead[crypto::ZipCryptoDecipher::HEADER_SIZE + 6];
    if (stream::readFully(input, lead, leading) != leading)
        generic::raise<corvalt5::exception::BadData>(SHORT_ENCRYPTED_ENTRY);
    work.sizes.compressed -= leading + trailing;
    // ZipCrypto's check byte: the CRC-32's high byte, or the MS-DOS time's where the CRC-32
    // follows the data.
    const auto checkByte = static_cast<std::uint8_t>(
        (work.flags & format::zip::FLAG_DATA_DESCRIPTOR) != 0 ? header.modTime.read() >> 8
                                                              : work.crc32 >> 24);
    // The password given before serves every entry it fits; another is asked for only where
    // it does not.
    bool again = false;
    for (;;) {
        if (!password_ || again) {
            if (!askPassword(again)) {
                // A test pass checks what it can without one.
                if (testPass_ && !again) return false;
                generic::raise<corvalt5::exception::Password>(again ? WRONG_PASSWORD
                                                                    : PASSWORD_NEEDED);
            }
        }
        if (aes) {
            crypto::WinZipAesKeys keys =
                crypto::deriveWinZipAesKeys(*password_, aes->strength, lead);
            if (std::equal(keys.verifier, keys.verifier + crypto::WINZIP_AES_VERIFIER_SIZE,
                           lead + leading - crypto::WINZIP_AES_VERIFIER_SIZE)) {
                work.aesKeys = std::move(keys);
                return true;
            }
        } else {
            crypto::ZipCryptoDecipher decipher(*password_);
            std::uint8_t copy[crypto::ZipCryptoDecipher::HEADER_SIZE];
            std::copy(lead, lead + crypto::ZipCryptoDecipher::HEADER_SIZE, copy);
            if (decipher.acceptsHeader(copy, checkByte)) {
                work.zipCrypto = decipher;
                return true;
            }
        }
        again = true;
    }
}

std::uint64_t ZipExtractionPlanner::startOffset() const {
    return engine_.archiveInfo.read().startOffset.read();
}

std::uint64_t ZipExtractionPlanner::headerPosition(const ZipEntry& entry) const {
    if (entry.localHeaderOffset > ~std::uint64_t{0} - offsetBase_) return ZipReader::NOT_FOUND;
    return offsetBase_ + entry.localHeaderOffset;
}

}  // namespace engine5
