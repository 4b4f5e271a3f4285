#pragma once
// A small archive made by Info-ZIP zip 3.0 on Linux ("zip t.zip a.txt d/", then a file
// comment and an archive comment added), laid out record by record. The file a.txt holds
// "hello\n" and both entries were last modified 2021-03-04 05:06:08.

#include <string>

#include "tests/support/test_hex.h"

namespace testsupport {
namespace infozip {

// Local header of a.txt, at offset 0.
inline const std::string LOCAL_A = fromHex(
    "504b0304"    // signature
    "0a00"        // version needed 1.0
    "0000"        // flags
    "0000"        // method 0, stored
    "c428"        // time 05:06:08
    "6452"        // date 2021-03-04
    "20303a36"    // CRC-32 0x363A3020
    "06000000"    // compressed size 6
    "06000000"    // uncompressed size 6
    "0500"        // name length 5
    "1c00"        // extra length 28
    "612e747874"  // a.txt
    "5554090003c06a4060174628"
    "6b"                                // UT: modification and access times
    "75780b000104000000000400000000");  // ux: uid 0, gid 0

inline const std::string DATA_A = "hello\n";

// Local header of the folder d/, at offset 69.
inline const std::string LOCAL_D = fromHex(
    "504b0304"
    "0a00"
    "0000"
    "0000"
    "c428"
    "6452"
    "00000000"
    "00000000"
    "00000000"
    "0200"    // name length 2
    "0000"    // no extra field
    "642f");  // d/

// Central header of a.txt, at offset 101.
inline const std::string CENTRAL_A = fromHex(
    "504b0102"  // signature
    "1e03"      // made by: Unix, version 3.0
    "0a00"
    "0000"
    "0000"
    "c428"
    "6452"
    "20303a36"
    "06000000"
    "06000000"
    "0500"      // name length 5
    "1800"      // extra length 24
    "0a00"      // comment length 10
    "0000"      // disk number start
    "0100"      // internal attributes: text
    "0000a481"  // external attributes: Unix mode 0100644 in the high half
    "00000000"  // local header offset 0
    "612e747874"
    "5554050003c06a4060"  // UT: modification time only
    "75780b000104000000000400000000"
    "66697273742066696c65");  // "first file"

// Central header of d/, at offset 186.
inline const std::string CENTRAL_D = fromHex(
    "504b0102"
    "1e03"
    "0a00"
    "0000"
    "0000"
    "c428"
    "6452"
    "00000000"
    "00000000"
    "00000000"
    "0200"
    "0000"
    "0000"
    "0000"
    "0000"
    "1000ed41"  // external attributes: MS-DOS folder bit, Unix mode 040755
    "45000000"  // local header offset 69
    "642f");

// End record, at offset 234.
inline const std::string END = fromHex(
    "504b0506"                    // signature
    "0000"                        // this disk
    "0000"                        // disk of the central directory
    "0200"                        // entries on this disk
    "0200"                        // entries in total
    "85000000"                    // central directory size 133
    "65000000"                    // central directory offset 101
    "0c00"                        // comment length 12
    "61726368697665206e6f7465");  // "archive note"

inline std::string archive() {
    return LOCAL_A + DATA_A + LOCAL_D + CENTRAL_A + CENTRAL_D + END;
}

}  // namespace infozip
}  // namespace testsupport
