// The round trip that every fuzz target of the ZIP records checks: a record read from
// arbitrary bytes ends in its own refusal, or reads as valid and writes back exactly the
// bytes it came from.
#pragma once

#include <cstdint>
#include <string>

#include "errors/generic_exception.h"
#include "stream/memory_input.h"
#include "stream/memory_output.h"
#include "stream/safe_input.h"

namespace fuzzing {

template <typename RecordType>
void readAndWriteBack(const std::string& bytes, std::uint64_t position) {
    stream::MemoryInput input(bytes);
    input.seek(position);
    stream::SafeInput safe(input);
    RecordType record;
    try {
        record.read(safe, true);
    } catch (const generic::exception&) {
        return;
    }
    if (!record.isValid()) return;
    stream::MemoryOutput output;
    record.write(output);
    if (output.bytes() != bytes.substr(position, record.size())) __builtin_trap();
}

}  // namespace fuzzing
