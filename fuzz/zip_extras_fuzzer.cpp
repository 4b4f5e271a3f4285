// libFuzzer target: a header's extra field (the ZIP64 block, the NTFS and UT times, the search
// for a block) and the two ZIP64 end records, on arbitrary bytes. A block found lies inside
// the field; a ZIP64 block that does not serve leaves the values alone and one that does
// changes only the wanted ones; a time given is a time (0 means none). A ZIP64 record that
// reads as valid writes back the bytes it came from.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "errors/generic_exception.h"
#include "fuzz/record_round_trip.h"
#include "stream/memory_input.h"
#include "stream/memory_output.h"
#include "stream/safe_input.h"
#include "zip/extra_field.h"
#include "zip/zip64_end_record.h"

namespace {

void require(bool condition) {
    if (!condition) std::abort();
}

bool same(const format::zip::Zip64Values& a, const format::zip::Zip64Values& b) {
    return a.uncompressedSize == b.uncompressedSize && a.compressedSize == b.compressedSize &&
           a.localHeaderOffset == b.localHeaderOffset && a.diskNumberStart == b.diskNumberStart;
}

void checkExtraField(const std::string& field, std::uint16_t id, std::uint8_t wantedBits,
                     const format::zip::Zip64Values& before) {
    const auto block = format::zip::findExtraBlock(field, id);
    if (block) {
        require(block->data() >= field.data());
        require(block->data() + block->size() <= field.data() + field.size());
    }

    format::zip::Zip64Wanted wanted;
    wanted.uncompressedSize = (wantedBits & 1) != 0;
    wanted.compressedSize = (wantedBits & 2) != 0;
    wanted.localHeaderOffset = (wantedBits & 4) != 0;
    wanted.diskNumberStart = (wantedBits & 8) != 0;
    format::zip::Zip64Values values = before;
    if (!format::zip::readZip64(field, wanted, values)) {
        require(same(values, before));
    } else {
        require(wanted.uncompressedSize || values.uncompressedSize == before.uncompressedSize);
        require(wanted.compressedSize || values.compressedSize == before.compressedSize);
        require(wanted.localHeaderOffset || values.localHeaderOffset == before.localHeaderOffset);
        require(wanted.diskNumberStart || values.diskNumberStart == before.diskNumberStart);
    }

    const format::zip::ExactTimes times = format::zip::readExactTimes(field);
    for (const auto& time : {times.modification, times.access, times.creation})
        require(!time || *time != 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    FuzzedDataProvider input(data, size);
    const std::uint16_t id = input.ConsumeIntegral<std::uint16_t>();
    const std::uint8_t wanted = input.ConsumeIntegral<std::uint8_t>();
    format::zip::Zip64Values before;
    before.uncompressedSize = input.ConsumeIntegral<std::uint64_t>();
    before.compressedSize = input.ConsumeIntegral<std::uint64_t>();
    before.localHeaderOffset = input.ConsumeIntegral<std::uint64_t>();
    before.diskNumberStart = input.ConsumeIntegral<std::uint32_t>();
    checkExtraField(input.ConsumeRemainingBytesAsString(), id, wanted, before);
    // The whole input as an extra field too, so that seeds of real fields need no prefix.
    checkExtraField(bytes, 0x0001, 0x0F, before);

    fuzzing::readAndWriteBack<format::zip::Zip64EndLocator>(bytes, 0);
    // The end record writes its fixed part with a size field that says so: only a record
    // whose size field says the same writes back what it came from.
    stream::MemoryInput sizeInput(bytes);
    stream::SafeInput safe(sizeInput);
    format::zip::Zip64EndRecord record;
    try {
        record.read(safe, true);
    } catch (const generic::exception&) {
        return 0;
    }
    if (!record.isValid()) return 0;
    if (record.recordSize.read() ==
        format::zip::Zip64EndRecord::FIXED_SIZE - format::zip::Zip64EndRecord::SIZE_FIELD_END) {
        stream::MemoryOutput output;
        record.write(output);
        require(output.bytes() == bytes.substr(0, record.size()));
    }
    return 0;
}
