#pragma once
// The local file header in front of each entry's data. It reads and writes one record at
// the stream's position and knows nothing of the archive around it.

#include <cstdint>
#include <string>

#include "stream/record.h"
#include "values/value.h"
#include "zip/record_fields.h"

namespace format {
namespace zip {

class LocalHeader : public format::Record {
public:
    static constexpr std::uint32_t FIXED_SIZE = 30;

    LocalHeader();

    bool isValid() const override;
    void read(stream::Input& input, bool check) override;
    void write(stream::Output& output) override;
    std::uint32_t size() const override;

    // Bit 3 of the flags: the CRC-32 and the sizes follow the entry's data.
    virtual bool hasDataDescriptor() const;

    // The name ends with '/'.
    bool isDirectory() const;

    engine5::Value<std::uint16_t> versionNeeded;
    engine5::Value<std::uint16_t> flags;
    // The whole 16-bit field: a method number above 255 is a method of its own, not the
    // one its low byte names.
    engine5::Value<std::uint16_t> method;
    engine5::Value<std::uint16_t> modTime;
    engine5::Value<std::uint16_t> modDate;
    engine5::Value<std::uint32_t> crc32;
    engine5::Value<std::uint32_t> compressedSize;
    engine5::Value<std::uint32_t> uncompressedSize;
    engine5::Value<std::string> fileName;
    engine5::Value<std::string> extraField;

private:
    Signature signature_;
};

}  // namespace zip
}  // namespace format
