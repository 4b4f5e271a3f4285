// libFuzzer target: the ZIP header records and the end-record search on arbitrary bytes.
// Reads must end in the record's own refusal or the end of the data, never a crash or a read
// outside the input; a record that reads as valid must write back the bytes it came from.

#include <cstddef>
#include <cstdint>
#include <string>

#include "errors/generic_exception.h"
#include "fuzz/record_round_trip.h"
#include "stream/memory_input.h"
#include "stream/memory_output.h"
#include "stream/safe_input.h"
#include "zip/central_header.h"
#include "zip/end_header.h"
#include "zip/local_header.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    fuzzing::readAndWriteBack<format::zip::LocalHeader>(bytes, 0);
    fuzzing::readAndWriteBack<format::zip::CentralHeader>(bytes, 0);

    stream::MemoryInput input(bytes);
    format::zip::EndHeader end;
    const std::uint64_t position = end.findEndRecord(input);
    if (position == format::zip::EndHeader::NOT_FOUND) return 0;
    if (position + format::zip::EndHeader::FIXED_SIZE > size) __builtin_trap();
    input.seek(position);
    stream::SafeInput safe(input);
    try {
        end.read(safe, true);
    } catch (const generic::exception&) {
        return 0;
    }
    if (!end.isValid()) __builtin_trap();
    return 0;
}
