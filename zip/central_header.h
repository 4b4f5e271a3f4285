#pragma once
// One entry of the central directory. Besides reading and writing itself it can write the
// local header that belongs to it, since both share the middle part of their layout.

#include <cstdint>
#include <string>

#include "stream/record.h"
#include "values/value.h"
#include "zip/record_fields.h"

namespace format {
namespace zip {

class CentralHeader : public format::Record {
public:
    static constexpr std::uint32_t FIXED_SIZE = 46;

    CentralHeader();

    bool isValid() const override;
    void read(stream::Input& input, bool check) override;
    void write(stream::Output& output) override;
    std::uint32_t size() const override;

    // The local header of this entry, built from this entry's own fields (the central extra
    // field included).
    virtual void writeLocal(stream::Output& output);

    // The fields shared with the local header, from versionNeeded through the extra field
    // length.
    void writeCommon(stream::Output& output);

    engine5::Value<std::uint16_t> versionMadeBy;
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
    engine5::Value<std::uint16_t> diskNumberStart;
    engine5::Value<std::uint16_t> internalAttributes;
    engine5::Value<std::uint32_t> externalAttributes;
    engine5::Value<std::uint32_t> localHeaderOffset;
    engine5::Value<std::string> fileName;
    engine5::Value<std::string> extraField;
    engine5::Value<std::string> fileComment;

private:
    Signature signature_;
};

}  // namespace zip
}  // namespace format
