// The header fields that the ZIP reader, its planner and its entry jobs share.

#include "readers/zip_entry_fields.h"

#include <optional>

#include "errors/io_exception.h"
#include "io/file_time.h"
#include "platform/win32.h"
#include "zip/zip_format.h"

namespace engine5 {
namespace zipfields {

using format::zip::ZIP64_MARK_16;
using format::zip::ZIP64_MARK_32;

namespace {

// An exact time of the extra fields that no file can be given (beyond LATEST_FILE_TIME) is
// dropped, as a DOS time that does not convert gives none.
std::optional<std::uint64_t> settable(const std::optional<std::uint64_t>& time) {
    // The limit itself still passes. A missing time and one past the limit come out alike, so
    // applyTimes has a single "no time" case to handle.
    if (time && *time <= io::LATEST_FILE_TIME) return time;
    return std::nullopt;
}

}  // namespace

LocalSizes localSizes(const format::zip::LocalHeader& header, const ZipEntry& entry) {
    format::zip::Zip64Values values;
    values.compressedSize = header.compressedSize.read();
    values.uncompressedSize = header.uncompressedSize.read();
    format::zip::Zip64Wanted wanted;
    wanted.compressedSize = values.compressedSize == ZIP64_MARK_32;
    wanted.uncompressedSize = values.uncompressedSize == ZIP64_MARK_32;
    // The extra field is searched only when a size is marked. If that fails, only the marked sizes
    // come from the directory; an unmarked one keeps the header's value.
    if ((wanted.compressedSize || wanted.uncompressedSize) &&
        !format::zip::readZip64(header.extraField.read(), wanted, values)) {
        if (wanted.compressedSize) values.compressedSize = entry.compressedSize;
        if (wanted.uncompressedSize) values.uncompressedSize = entry.uncompressedSize;
    }
    // With a data descriptor the directory's sizes win, even over ZIP64 values just read, except
    // for the size the decoders are told, which stays the local one. Local sizes of 0 with 500 and
    // 1200 in the directory give {500, 0, 1200}.
    if (header.hasDataDescriptor())
        return {entry.compressedSize, values.uncompressedSize, entry.uncompressedSize};
    return {values.compressedSize, values.uncompressedSize, values.uncompressedSize};
}

void applyTimes(io::File& entry, const format::zip::ExactTimes& times) {
    const std::optional<std::uint64_t> access = settable(times.access);
    const std::optional<std::uint64_t> modification = settable(times.modification);
    try {
        // One call for both: a system call less per file than one for each.
        entry.setAccessAndModificationFileTimes(access ? &*access : nullptr,
                                                modification ? &*modification : nullptr);
    } catch (const io::Exception& failure) {
        if (failure.systemError() != ERROR_INVALID_PARAMETER) throw;
    }
    // This is reached even when the system refused the other two times as invalid, but not after
    // any other failure, which has already left the function.
    if (const std::optional<std::uint64_t> creation = settable(times.creation)) {
        try {
            entry.setCreationFileTime(*creation);
        } catch (const io::Exception&) {
        }
    }
}

CentralValues centralValues(const format::zip::CentralHeader& header) {
    CentralValues result{};
    format::zip::Zip64Values& values = result.values;
    values.uncompressedSize = header.uncompressedSize.read();
    values.compressedSize = header.compressedSize.read();
    values.localHeaderOffset = header.localHeaderOffset.read();
    values.diskNumberStart = header.diskNumberStart.read();
    // A ZIP64 field holds only the values whose header fields are marked, in a fixed order, so
    // these flags must come from the raw header values: a wrong one would shift every value after
    // it. The disk number is 16 bits wide and has a mark of its own.
    format::zip::Zip64Wanted wanted;
    wanted.uncompressedSize = values.uncompressedSize == ZIP64_MARK_32;
    wanted.compressedSize = values.compressedSize == ZIP64_MARK_32;
    wanted.localHeaderOffset = values.localHeaderOffset == ZIP64_MARK_32;
    wanted.diskNumberStart = values.diskNumberStart == ZIP64_MARK_16;
    format::zip::readZip64(header.extraField.read(), wanted, values);
    return result;
}

std::uint8_t hostOf(const format::zip::CentralHeader& header) {
    // The high byte names the system and the low byte the ZIP version: 0x0314 gives 3.
    return static_cast<std::uint8_t>(header.versionMadeBy.read() >> 8);
}

std::string withoutTrailingSlash(const std::string& name) {
    // The empty check must come first, as back() needs a character. Only one separator goes: "a//"
    // becomes "a/", and "/" becomes empty.
    const bool separated = !name.empty() && (name.back() == '/' || name.back() == '\\');
    return separated ? name.substr(0, name.size() - 1) : name;
}

bool endsWithBackslash(const std::string& stored, const std::string& decoded) {
    // In Shift-JIS the bytes 95 5C are one character, so such a stored name passes the first test
    // and fails the second.
    return !stored.empty() && stored.back() == '\\' && !decoded.empty() && decoded.back() == '\\';
}

}  // namespace zipfields
}  // namespace engine5
