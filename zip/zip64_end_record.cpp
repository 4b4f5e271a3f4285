// The ZIP64 end record (56 fixed bytes and extensible data) and its 20-byte locator.
#include "zip/zip64_end_record.h"

namespace format {
namespace zip {

namespace {

const char* const BAD_LOCATOR = "bad header artfact in format::zip::Zip64EndLocator::read()";
const char* const BAD_RECORD = "bad header artfact in format::zip::Zip64EndRecord::read()";

// Hands the low 32 bits over first and the high 32 bits second: 0x0000000100000002 goes out as 2,
// then 1.
void write64(stream::LittleEndianOutput& out, std::uint64_t value) {
    out.write64(static_cast<std::uint32_t>(value), static_cast<std::uint32_t>(value >> 32));
}

}  // namespace

// Starting from the right signature makes a locator built for writing valid before any read.
Zip64EndLocator::Zip64EndLocator() : signature_(ZIP64_END_LOCATOR_SIGNATURE) {}

bool Zip64EndLocator::isValid() const {
    return signature_ == ZIP64_END_LOCATOR_SIGNATURE;
}

void Zip64EndLocator::read(stream::Input& input, bool check) {
    stream::LittleEndianInput in(input);
    readSignature(in, signature_, check, BAD_LOCATOR);
    // The fields have no tags, so their order and widths are the layout: 4 + 4 + 8 + 4 = 20 bytes,
    // signature included.
    endRecordDisk.set(in.read32());
    endRecordOffset.set(in.read64());
    totalDisks.set(in.read32());
}

void Zip64EndLocator::write(stream::Output& output) {
    stream::LittleEndianOutput out(output);
    // Takes the constant and not signature_, so the output does not depend on an earlier read.
    writeBytes(out, ZIP64_END_LOCATOR_SIGNATURE);
    out.write32(endRecordDisk.read());
    write64(out, endRecordOffset.read());
    out.write32(totalDisks.read());
}

// The size starts at 56 - 12 = 44, as it leaves out the 4-byte signature and its own 8 bytes.
Zip64EndRecord::Zip64EndRecord()
    : recordSize(FIXED_SIZE - SIZE_FIELD_END), signature_(ZIP64_END_RECORD_SIGNATURE) {}

bool Zip64EndRecord::isValid() const {
    return signature_ == ZIP64_END_RECORD_SIGNATURE;
}

void Zip64EndRecord::read(stream::Input& input, bool check) {
    stream::LittleEndianInput in(input);
    readSignature(in, signature_, check, BAD_RECORD);
    // Kept as read, without a comparison with 44. At 60, 16 bytes of the record still lie ahead in
    // the input after the last field.
    recordSize.set(in.read64());
    versionMadeBy.set(in.read16());
    versionNeeded.set(in.read16());
    diskNumber.set(in.read32());
    centralDirectoryDisk.set(in.read32());
    entriesOnDisk.set(in.read64());
    totalEntries.set(in.read64());
    centralDirectorySize.set(in.read64());
    centralDirectoryOffset.set(in.read64());
}

void Zip64EndRecord::write(stream::Output& output) {
    stream::LittleEndianOutput out(output);
    writeBytes(out, ZIP64_END_RECORD_SIGNATURE);
    // Not recordSize: with 60 from an earlier read, the field would announce 16 bytes that are not
    // written.
    write64(out, FIXED_SIZE - SIZE_FIELD_END);
    out.write16(versionMadeBy.read());
    out.write16(versionNeeded.read());
    out.write32(diskNumber.read());
    out.write32(centralDirectoryDisk.read());
    write64(out, entriesOnDisk.read());
    write64(out, totalEntries.read());
    write64(out, centralDirectorySize.read());
    write64(out, centralDirectoryOffset.read());
}

}  // namespace zip
}  // namespace format
