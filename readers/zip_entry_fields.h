#pragma once
// What the ZIP reader, its extraction planner and its entry jobs read alike from an entry's
// headers: the 64-bit values behind the ZIP64 marks, the sizes of a local header, the
// writer's system, folder names, and the times an extracted entry gets.

#include <cstdint>
#include <string>

#include "io/file.h"
#include "readers/zip_reader.h"
#include "stream/safe_input.h"
#include "stream/seekable_input.h"
#include "zip/central_header.h"
#include "zip/extra_field.h"
#include "zip/local_header.h"

namespace engine5 {
namespace zipfields {

// Reads a record at the input's position so that running out of data fails the read.
template <typename Record>
void readChecked(stream::SeekableInput& input, Record& record) {
    stream::SafeInput safe(input);
    record.read(safe, true);
}

// The central header's 64-bit values: each field that holds the ZIP64 mark is taken from
// the header's ZIP64 field, if it has a readable one.
struct CentralValues {
    format::zip::Zip64Values values;
};

CentralValues centralValues(const format::zip::CentralHeader& header);

// The local header's sizes, 64 bits wide: from its ZIP64 field where it marks them as moved
// there, and from the directory where it leaves them to the data descriptor (whose 32- or
// 64-bit copy the reader never needs). A marked size without a readable ZIP64 field is taken
// from the directory too.
struct LocalSizes {
    std::uint64_t compressed;
    // What the decoders that produce a given size are told.
    std::uint64_t uncompressed;
    // What the entry's output may not exceed.
    std::uint64_t declared;
};

LocalSizes localSizes(const format::zip::LocalHeader& header, const ZipEntry& entry);

std::uint8_t hostOf(const format::zip::CentralHeader& header);

// A folder's name without its last separator: the slash of the stored name, or the backslash
// that some writers (WinZip among them) put in a Unicode Path field's name.
std::string withoutTrailingSlash(const std::string& name);

// A name that ends with a backslash names a folder as a trailing slash does: writers on
// Windows store such names (Python's zipfile among them). Only the decoded name tells, since in
// a double-byte code page the byte of a backslash may end a character.
bool endsWithBackslash(const std::string& stored, const std::string& decoded);

// Sets the times on `entry` (an open file, or a folder by its path). Windows keeps a creation
// time of its own and may refuse to change it (the POSIX stand-in always does): that loses
// nothing the user relies on, so it is let go. A time the system refuses as a value (invalid
// parameter) leaves the entry untimed; every other failure to set one propagates.
void applyTimes(io::File& entry, const format::zip::ExactTimes& times);

}  // namespace zipfields
}  // namespace engine5
