#pragma once
// format::data::OSType: a four-character type code held in one 32-bit value, the first
// character in the most significant byte, padded on the right with spaces.
//
// Kept for the file record's interface: it is the type of FileItem's fileType and fileCreator,
// which nothing in this system sets or reads.

#include <cstdint>

#include "stream/record.h"

namespace format {
namespace data {

class OSType : public Record {
public:
    // Takes the first four characters of a NUL-terminated text, padding with spaces.
    explicit OSType(const char* text);

    bool isValid() const override { return true; }
    // Reads four bytes; a NUL among them ends the text. The check flag has no test to make.
    void read(stream::Input& input, bool check) override;
    void write(stream::Output& output) override;
    std::uint32_t size() const override { return 4; }

    std::uint32_t code() const { return code_; }
    // Set at construction and copied with the code; nothing tests it.
    bool flag() const { return flag_; }

private:
    void setFromText(const char* text);

    std::uint32_t code_ = 0;
    bool flag_ = true;
};

}  // namespace data
}  // namespace format
