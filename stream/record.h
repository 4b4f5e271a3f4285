#pragma once
// format::Record: a fixed-layout record that reads itself from a stream and writes itself to
// one (the ZIP header records, four-character type codes). Only the stream interfaces are
// needed here; the records themselves decide what "valid" means.

#include <cstdint>

#include "stream/input.h"
#include "stream/output.h"

namespace format {

class Record {
public:
    virtual ~Record() = default;

    // Whether the record's content is valid (for the ZIP records: its signature).
    virtual bool isValid() const = 0;
    // Reads the record at the input's position and leaves the input just behind it; with
    // check on, a record that has a test makes it while reading.
    virtual void read(stream::Input& input, bool check) = 0;
    // Writes the record at the output's position.
    virtual void write(stream::Output& output) = 0;
    // Length on disk, variable parts included.
    virtual std::uint32_t size() const = 0;
};

}  // namespace format
