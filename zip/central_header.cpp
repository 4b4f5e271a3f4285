// A central directory entry: 46 fixed bytes, then the name, the extra field and the comment.
#include "zip/central_header.h"

namespace format {
namespace zip {

namespace {

const char* const BAD_SIGNATURE = "bad header artfact in format::zip::CentralHeader::read()";
// Names writeCommon because the central and the local header both write their name and extra field
// lengths there.
const char* const NAME_TOO_LONG =
    "file name is too long in format::zip::CentralHeader::writeCommon()";
const char* const EXTRA_TOO_LONG =
    "extra field is too long in format::zip::CentralHeader::writeCommon()";
const char* const COMMENT_TOO_LONG =
    "file comment is too long in format::zip::CentralHeader::write()";

}  // namespace

// A new entry starts with the right signature, so it is valid before anything has been read into
// it.
CentralHeader::CentralHeader() : signature_(CENTRAL_HEADER_SIGNATURE) {}

bool CentralHeader::isValid() const {
    return signature_ == CENTRAL_HEADER_SIGNATURE;
}

// Reads in stored order. The three lengths come before the last 12 fixed bytes, so they wait in
// locals until all 46 bytes are consumed; only then do the name, extra field and comment follow,
// in that order.
void CentralHeader::read(stream::Input& input, bool check) {
    stream::LittleEndianInput in(input);
    readSignature(in, signature_, check, BAD_SIGNATURE);
    versionMadeBy.set(in.read16());
    readSharedFields(in, *this);
    const std::uint16_t nameLength = in.read16();
    const std::uint16_t extraLength = in.read16();
    const std::uint16_t commentLength = in.read16();
    diskNumberStart.set(in.read16());
    internalAttributes.set(in.read16());
    externalAttributes.set(in.read32());
    localHeaderOffset.set(in.read32());
    readString(in, fileName, nameLength);
    readString(in, extraField, extraLength);
    readString(in, fileComment, commentLength);
}

void CentralHeader::write(stream::Output& output) {
    stream::LittleEndianOutput out(output);
    // Writes the constant and not signature_, so the output does not depend on what an earlier
    // read left there.
    writeBytes(out, CENTRAL_HEADER_SIGNATURE);
    out.write16(versionMadeBy.read());
    writeCommon(out);
    // Must come straight after writeCommon, which ends with the name and extra field lengths; the
    // comment length is the third of that group.
    writeLength(out, fileComment.read(), COMMENT_TOO_LONG);
    out.write16(diskNumberStart.read());
    out.write16(internalAttributes.read());
    out.write32(externalAttributes.read());
    out.write32(localHeaderOffset.read());
    writeBytes(out, fileName.read());
    writeBytes(out, extraField.read());
    writeBytes(out, fileComment.read());
}

// The central entry only, not its local header: a 5-byte name, no extra field and a 3-byte comment
// give 46 + 5 + 3 = 54.
std::uint32_t CentralHeader::size() const {
    return FIXED_SIZE +
           static_cast<std::uint32_t>(fileName.read().size() + extraField.read().size() +
                                      fileComment.read().size());
}

// The local form stops after the extra field: it has no versionMadeBy, comment, disk number,
// attributes or offset.
void CentralHeader::writeLocal(stream::Output& output) {
    stream::LittleEndianOutput out(output);
    writeBytes(out, LOCAL_HEADER_SIGNATURE);
    writeCommon(out);
    writeBytes(out, fileName.read());
    writeBytes(out, extraField.read());
}

// Writes the lengths but not the strings: in a local header the name follows at once, while in a
// central one 14 more fixed bytes come between.
void CentralHeader::writeCommon(stream::Output& output) {
    stream::LittleEndianOutput out(output);
    writeSharedFields(out, *this);
    writeLength(out, fileName.read(), NAME_TOO_LONG);
    writeLength(out, extraField.read(), EXTRA_TOO_LONG);
}

}  // namespace zip
}  // namespace format
