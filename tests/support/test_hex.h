#pragma once
// Test helper: record bytes written as hex digits, so a fixture can be laid out field by
// field with a comment per line.

#include <string>

namespace testsupport {

// Bytes from hex digits; anything that is not a hex digit (blanks, line breaks) is skipped.
inline std::string fromHex(const std::string& hex) {
    std::string bytes;
    int pending = -1;
    for (char c : hex) {
        int digit;
        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if (c >= 'a' && c <= 'f')
            digit = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F')
            digit = c - 'A' + 10;
        else
            continue;
        if (pending < 0) {
            pending = digit;
        } else {
            bytes.push_back(static_cast<char>(pending << 4 | digit));
            pending = -1;
        }
    }
    return bytes;
}

}  // namespace testsupport
