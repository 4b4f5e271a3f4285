#pragma once
// The end-of-central-directory record, and the search for it at the end of an archive. The
// search finds the record only; checking what it says is for the reader.

#include <cstdint>
#include <string>

#include "stream/record.h"
#include "stream/seekable_input.h"
#include "values/value.h"
#include "zip/record_fields.h"

namespace format {
namespace zip {

class EndHeader : public format::Record {
public:
    static constexpr std::uint32_t FIXED_SIZE = 22;
    // The record can stand at most this far from the end: its fixed part plus the longest
    // comment a 16-bit length allows.
    static constexpr std::uint32_t SEARCH_WINDOW = FIXED_SIZE + MAX_FIELD_LENGTH;
    static_assert(SEARCH_WINDOW == 65557, "22 fixed bytes and a 65,535-byte comment");
    // What findEndRecord returns when there is no end record.
    static constexpr std::uint64_t NOT_FOUND = ~std::uint64_t{0};

    EndHeader();

    bool isValid() const override;
    void read(stream::Input& input, bool check) override;
    void write(stream::Output& output) override;
    std::uint32_t size() const override;

    // Position of the end record nearest the end of input, or NOT_FOUND. Tries the last 22
    // bytes first (an archive without a comment), then searches the last SEARCH_WINDOW bytes
    // backwards. Leaves this record holding the fixed fields of the last 22 bytes; the caller
    // seeks to the result and reads the record there.
    virtual std::uint64_t findEndRecord(stream::SeekableInput& input);

    engine5::Value<std::uint16_t> diskNumber;
    engine5::Value<std::uint16_t> centralDirectoryDisk;
    engine5::Value<std::uint16_t> entriesOnDisk;
    engine5::Value<std::uint16_t> totalEntries;
    engine5::Value<std::uint32_t> centralDirectorySize;
    engine5::Value<std::uint32_t> centralDirectoryOffset;
    engine5::Value<std::string> comment;

private:
    // Reads the signature and the fixed fields; returns the stored comment length.
    std::uint16_t readFixedPart(stream::LittleEndianInput& input, bool check);

    Signature signature_;
};

}  // namespace zip
}  // namespace format
