// The local file header: 30 fixed bytes, then the name and the extra field.
#include "zip/local_header.h"

namespace format {
namespace zip {

namespace {

constexpr char BAD_SIGNATURE[] = "bad header artfact in format::zip::LocalHeader::read()";
constexpr char NAME_TOO_LONG[] = "file name is too long in format::zip::LocalHeader::write()";
constexpr char EXTRA_TOO_LONG[] = "extra data is too long in format::zip::LocalHeader::write()";

}  // namespace

// A new header starts out valid; isValid() changes only when a read brings in other signature
// bytes.
LocalHeader::LocalHeader() : signature_(LOCAL_HEADER_SIGNATURE) {}

bool LocalHeader::isValid() const {
    return signature_ == LOCAL_HEADER_SIGNATURE;
}

// Both lengths stand in front of both strings, so they are read before either string is taken. A
// failed check throws with signature_ already overwritten.
void LocalHeader::read(stream::Input& input, bool check) {
    stream::LittleEndianInput in(input);
    readSignature(in, signature_, check, BAD_SIGNATURE);
    readSharedFields(in, *this);
    const std::uint16_t nameLength = in.read16();
    const std::uint16_t extraLength = in.read16();
    readString(in, fileName, nameLength);
    readString(in, extraField, extraLength);
}

// Writes the constant, not signature_, so a header that read some other signature still goes out
// as a local one. An over-long name is refused after 26 bytes went out, an over-long extra field
// after 28.
void LocalHeader::write(stream::Output& output) {
    stream::LittleEndianOutput out(output);
    writeBytes(out, LOCAL_HEADER_SIGNATURE);
    writeSharedFields(out, *this);
    writeLength(out, fileName.read(), NAME_TOO_LONG);
    writeLength(out, extraField.read(), EXTRA_TOO_LONG);
    writeBytes(out, fileName.read());
    writeBytes(out, extraField.read());
}

std::uint32_t LocalHeader::size() const {
    return FIXED_SIZE +
           static_cast<std::uint32_t>(fileName.read().size() + extraField.read().size());
}

bool LocalHeader::hasDataDescriptor() const {
    return (flags.read() & FLAG_DATA_DESCRIPTOR) != 0;
}

bool LocalHeader::isDirectory() const {
    const std::string& name = fileName.read();
    // back() on an empty string is undefined, so the empty name is ruled out first.
    return !name.empty() && name.back() == '/';
}

}  // namespace zip
}  // namespace format
