#pragma once
// Turns the bytes an archive stores as an entry's name into the UTF-8 name its writer meant,
// before any output-path rule sees it. ZIP names come in several forms: UTF-8 announced by
// general-purpose bit 11, UTF-8 in Info-ZIP's Unicode Path extra field beside a name in a
// code page, UTF-8 written unannounced by Unix and macOS tools, and the OEM code page of the
// writer's system (DOS and most Windows tools), which the archive does not name: the reading
// system's own is taken, as Windows' tools do, and the IBM PC code page 437 where that is no
// help. The decoded name is never empty where the stored one is not, and decoding never drops
// characters; where a code page gives two byte sequences one character, the two names clash
// and are numbered as any clash is.

#include <cstdint>
#include <string>

namespace engine5 {
namespace entrynames {

// "Version made by", high byte: the writer's system.
constexpr std::uint8_t HOST_UNIX = 3;
constexpr std::uint8_t HOST_MACOS = 19;

// What a header says of how its name was written.
struct StoredName {
    const std::string& name;
    std::uint16_t flags;
    std::uint8_t host;
    // Searched for a Unicode Path field in this order: the header's own, then the other one
    // (the central one for a local header). A field applies only when its CRC-32 matches
    // the stored name.
    const std::string& extraField;
    const std::string& otherExtraField;
};

// In this order: bit 11 set and the bytes UTF-8 -> the bytes; a matching Unicode Path field
// with a UTF-8 name -> that name; made on Unix or macOS and the bytes UTF-8 -> the bytes;
// bit 11 over bytes that are no UTF-8 -> code page 437; otherwise the system's OEM code page
// (io::systemtext::oemCodePage), or code page 437 for bytes that are no text of it.
std::string decodeName(const StoredName& stored);

// Every byte from 0x80 up as its code page 437 character; ASCII stays as it is.
std::string fromCodePage437(const std::string& bytes);

}  // namespace entrynames
}  // namespace engine5
