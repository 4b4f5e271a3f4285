// The end-of-central-directory record: 22 fixed bytes, then the archive comment.
#include "zip/end_header.h"

#include <algorithm>
#include <vector>

#include "stream/input.h"

namespace format {
namespace zip {

namespace {

const char* const BAD_SIGNATURE = "bad header artfact in format::zip::EndHeader::read()";
const char* const COMMENT_TOO_LONG =
    "archive comment is too long in format::zip::EndHeader::write()";

// The caller must leave room for the whole signature after offset; findEndRecord does, as its
// candidates have at least 22 bytes after them.
bool hasSignatureAt(const std::vector<std::uint8_t>& bytes, std::size_t offset) {
    return std::equal(END_RECORD_SIGNATURE.begin(), END_RECORD_SIGNATURE.end(),
                      bytes.begin() + offset);
}

}  // namespace

EndHeader::EndHeader() : signature_(END_RECORD_SIGNATURE) {}

bool EndHeader::isValid() const {
    return signature_ == END_RECORD_SIGNATURE;
}

// Consumes exactly 22 bytes, leaving the stream at the comment. The length is returned, not
// stored, since write derives it from the comment itself.
std::uint16_t EndHeader::readFixedPart(stream::LittleEndianInput& in, bool check) {
    readSignature(in, signature_, check, BAD_SIGNATURE);
    diskNumber.set(in.read16());
    centralDirectoryDisk.set(in.read16());
    entriesOnDisk.set(in.read16());
    totalEntries.set(in.read16());
    centralDirectorySize.set(in.read32());
    centralDirectoryOffset.set(in.read32());
    return in.read16();
}

void EndHeader::read(stream::Input& input, bool check) {
    stream::LittleEndianInput in(input);
    const std::uint16_t commentLength = readFixedPart(in, check);
    readString(in, comment, commentLength);
}

void EndHeader::write(stream::Output& output) {
    stream::LittleEndianOutput out(output);
    // The constant is written because findEndRecord may have left other bytes in signature_.
    writeBytes(out, END_RECORD_SIGNATURE);
    out.write16(diskNumber.read());
    out.write16(centralDirectoryDisk.read());
    out.write16(entriesOnDisk.read());
    out.write16(totalEntries.read());
    out.write32(centralDirectorySize.read());
    out.write32(centralDirectoryOffset.read());
    writeLength(out, comment.read(), COMMENT_TOO_LONG);
    writeBytes(out, comment.read());
}

std::uint32_t EndHeader::size() const {
    return FIXED_SIZE + static_cast<std::uint32_t>(comment.read().size());
}

std::uint64_t EndHeader::findEndRecord(stream::SeekableInput& input) {
    const std::uint64_t length = input.size();
    // Also keeps the unsigned subtraction below from wrapping on a short stream.
    if (length < FIXED_SIZE) return NOT_FOUND;

    input.seek(length - FIXED_SIZE);
    stream::LittleEndianInput in(input);
    // Unchecked, because other bytes here are normal when the archive has a comment; isValid then
    // decides whether to search further.
    readFixedPart(in, false);
    if (isValid()) return length - FIXED_SIZE;

    // The minimum is taken in 64 bits, so a length beyond 32 bits is not cut before the
    // comparison; the result is at most 65,557 and fits.
    const std::uint32_t window =
        static_cast<std::uint32_t>(std::min<std::uint64_t>(length, SEARCH_WINDOW));
    // For 70,027 bytes the window starts at 4,470, so a record at 70,000 is found at offset 65,530
    // of tail.
    const std::uint64_t windowStart = length - window;
    std::vector<std::uint8_t> tail(window);
    input.seek(windowStart);
    const std::uint32_t got = stream::readFully(input, tail.data(), window);
    // Guards the unsigned subtraction that starts the loop. Offsets count from got, not window, so
    // an unfilled end of tail is never searched. With got at 65,557 the loop variable starts at
    // 65,536 and the first offset tested is 65,535; offset 0 is tested last.
    if (got < FIXED_SIZE) return NOT_FOUND;
    // Nearest the end wins; a record needs its 22 fixed bytes, so the last 21 bytes are
    // never a candidate.
    for (std::size_t offset = got - FIXED_SIZE + 1; offset-- > 0;)
        if (hasSignatureAt(tail, offset)) return windowStart + offset;
    return NOT_FOUND;
}

}  // namespace zip
}  // namespace format
