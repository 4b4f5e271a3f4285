#pragma once
// The two records a ZIP64 archive puts in front of its classic end record: the ZIP64 end
// record, with the 64-bit entry counts, directory size and offset, and the locator right
// before the classic end record that says where the ZIP64 end record is. Like the other
// records they read and write themselves and leave judging their values to the reader.

#include <cstdint>
#include <string>

#include "stream/record.h"
#include "values/value.h"
#include "zip/record_fields.h"

namespace format {
namespace zip {

class Zip64EndLocator : public format::Record {
public:
    static constexpr std::uint32_t FIXED_SIZE = 20;

    Zip64EndLocator();

    bool isValid() const override;
    void read(stream::Input& input, bool check) override;
    void write(stream::Output& output) override;
    std::uint32_t size() const override { return FIXED_SIZE; }

    engine5::Value<std::uint32_t> endRecordDisk;
    // Offset of the ZIP64 end record, counted as the other offsets of the archive are.
    engine5::Value<std::uint64_t> endRecordOffset;
    engine5::Value<std::uint32_t> totalDisks;

private:
    Signature signature_;
};

class Zip64EndRecord : public format::Record {
public:
    // Up to and including the directory offset; the size field counts what follows itself.
    static constexpr std::uint32_t FIXED_SIZE = 56;
    static constexpr std::uint32_t SIZE_FIELD_END = 12;

    Zip64EndRecord();

    bool isValid() const override;
    // Reads the fixed part; extensible data the size field may announce beyond it is no
    // concern of this system and is left unread.
    void read(stream::Input& input, bool check) override;
    // Writes the fixed part only, with a size field that says so.
    void write(stream::Output& output) override;
    std::uint32_t size() const override { return FIXED_SIZE; }

    // What the size field says: the bytes after it, the fixed ones included.
    engine5::Value<std::uint64_t> recordSize;
    engine5::Value<std::uint16_t> versionMadeBy;
    engine5::Value<std::uint16_t> versionNeeded;
    engine5::Value<std::uint32_t> diskNumber;
    engine5::Value<std::uint32_t> centralDirectoryDisk;
    engine5::Value<std::uint64_t> entriesOnDisk;
    engine5::Value<std::uint64_t> totalEntries;
    engine5::Value<std::uint64_t> centralDirectorySize;
    engine5::Value<std::uint64_t> centralDirectoryOffset;

private:
    Signature signature_;
};

}  // namespace zip
}  // namespace format
