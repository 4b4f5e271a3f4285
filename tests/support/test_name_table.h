#pragma once
// Test-only: one name in five scripts, stored the way each kind of writer stores it, with the
// UTF-8 name that extraction must give it on disk. Shared by the reader's tests on the host and
// the end-to-end tests of the real stub under Wine, which both extract the one archive that
// names() builds. Each form has a folder of its own, so that equal names of different forms
// do not meet.
//
// The expected names come from the writers' intent and, for the code-page rows, from Python's
// cp437 codec, never from the reader. 7-Zip (7zz x on Linux) agrees on every row marked
// SevenZip::SAME; for the rows of names without the UTF-8 flag, field or Unix origin it writes
// the stored bytes as they are (SevenZip::STORED_BYTES), which on Linux is no UTF-8 name.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "tests/support/test_zip_builder.h"

namespace testnames {

enum class SevenZip { SAME, STORED_BYTES };

struct NameCase {
    std::string form;  // the folder of the writer's form
    std::string script;
    std::string stored;       // the name field's bytes, without the folder
    std::uint16_t flags;      // general-purpose flags of both headers
    std::uint8_t host;        // the writer's system ("version made by", high byte)
    std::string unicodePath;  // the UTF-8 name of a Unicode Path field in both headers, or ""
    bool staleField;          // the field's CRC-32 is not the stored name's
    std::string expected;     // the name on disk, without the folder, UTF-8
    SevenZip sevenZip;
};

constexpr std::uint16_t UTF8 = 0x0800;
constexpr std::uint8_t DOS = 0;
constexpr std::uint8_t UNIX = 3;

// The Unicode Path extra field (0x7075): version 1, the CRC-32 of the stored name (as the
// whole name field holds it, folder included), the UTF-8 name.
inline std::string unicodePathField(const std::string& storedName, const std::string& name,
                                    bool stale) {
    testzip::Writer data;
    data.u8(1);
    data.u32(stale ? testzip::crc32(storedName) ^ 1u : testzip::crc32(storedName));
    data.bytes(name);
    testzip::Writer block;
    block.u16(0x7075);
    block.u16(static_cast<std::uint16_t>(data.out.size()));
    block.bytes(data.out);
    return block.out;
}

inline const std::vector<NameCase>& nameCases() {
    // Bytes in a legacy code page: 437 (Western DOS), 852 (Central European DOS), 866
    // (Cyrillic DOS), Shift-JIS; and the emoji's UTF-8 (F0 9F 98 80) with its last byte lost.
    const std::string latin437 =
        "Caf\x82 cr\x8A"
        "me.txt";
    const std::string czech852 = "\xA6lu\x9Cou\x9Fk\xEC k\x85\xE5.txt";
    const std::string cyrillic866 = "\x8F\xE0\xA8\xA2\xA5\xE2 \xAC\xA8\xE0.txt";
    const std::string japaneseShiftJis =
        "\x93\xFA\x96{\x8C\xEA\x82\xCC\x83"
        "e\x83L\x83X\x83g.txt";
    const std::string cutEmoji = "\xF0\x9F\x98 party.txt";
    // What a code-page writer stores when a letter has no place in its code page.
    const std::string czechReplaced = "?lu?ou?k? k??.txt";
    const std::string cyrillicReplaced = "?????? ???.txt";
    const std::string japaneseReplaced = "????????.txt";
    const std::string emojiReplaced = "? party.txt";

    const std::string latin = u8"Café crème.txt";
    const std::string czech = u8"Žluťoučký kůň.txt";
    const std::string cyrillic = u8"Привет мир.txt";
    const std::string japanese = u8"日本語のテキスト.txt";
    const std::string emoji = u8"😀 party.txt";

    static const std::vector<NameCase> cases = {
        // Bit 11 set: UTF-8 (7-Zip, WinRAR, Windows' own compressed folders for such names).
        {"flagged", "Latin", latin, UTF8, DOS, "", false, latin, SevenZip::SAME},
        {"flagged", "Czech", czech, UTF8, DOS, "", false, czech, SevenZip::SAME},
        {"flagged", "Cyrillic", cyrillic, UTF8, DOS, "", false, cyrillic, SevenZip::SAME},
        {"flagged", "Japanese", japanese, UTF8, DOS, "", false, japanese, SevenZip::SAME},
        {"flagged", "emoji", emoji, UTF8, DOS, "", false, emoji, SevenZip::SAME},
        // Info-ZIP: the name in the DOS code page, its UTF-8 in the Unicode Path field.
        {"field", "Latin", latin437, 0, DOS, latin, false, latin, SevenZip::SAME},
        {"field", "Czech", czechReplaced, 0, DOS, czech, false, czech, SevenZip::SAME},
        {"field", "Cyrillic", cyrillicReplaced, 0, DOS, cyrillic, false, cyrillic, SevenZip::SAME},
        {"field", "Japanese", japaneseReplaced, 0, DOS, japanese, false, japanese, SevenZip::SAME},
        {"field", "emoji", emojiReplaced, 0, DOS, emoji, false, emoji, SevenZip::SAME},
        // A field left behind by a tool that renamed the entry: its CRC-32 no longer matches,
        // so the stored name counts, in code page 437.
        {"stale-field", "Latin", latin437, 0, DOS, u8"Other.txt", true, latin,
         SevenZip::STORED_BYTES},
        // Unix and macOS tools: UTF-8 without the flag.
        {"unix", "Latin", latin, 0, UNIX, "", false, latin, SevenZip::SAME},
        {"unix", "Czech", czech, 0, UNIX, "", false, czech, SevenZip::SAME},
        {"unix", "Cyrillic", cyrillic, 0, UNIX, "", false, cyrillic, SevenZip::SAME},
        {"unix", "Japanese", japanese, 0, UNIX, "", false, japanese, SevenZip::SAME},
        {"unix", "emoji", emoji, 0, UNIX, "", false, emoji, SevenZip::SAME},
        {"macos", "Czech", czech, 0, 19, "", false, czech, SevenZip::SAME},
        // DOS writers: the name in the machine's code page, which the archive does not name.
        // The reading system's OEM code page is taken: 437 here (the host's stand-in, Wine in
        // an English or C locale), so names in another come out as 437 reads them.
        {"dos", "Latin", latin437, 0, DOS, "", false, latin, SevenZip::STORED_BYTES},
        {"dos", "Czech", czech852, 0, DOS, "", false, u8"ªlu£ouƒk∞ kàσ.txt",
         SevenZip::STORED_BYTES},
        {"dos", "Cyrillic", cyrillic866, 0, DOS, "", false, u8"Åα¿óÑΓ ¼¿α.txt",
         SevenZip::STORED_BYTES},
        {"dos", "Japanese", japaneseShiftJis, 0, DOS, "", false, u8"ô·û{îΩé╠âeâLâXâg.txt",
         SevenZip::STORED_BYTES},
        // Bit 11 over bytes that are no UTF-8 (a writer that set it wrongly): code page 437,
        // whole, never dropped or replaced by one shared character.
        {"bad-flag", "Latin", latin437, UTF8, DOS, "", false, latin, SevenZip::STORED_BYTES},
        {"bad-flag", "Czech", czech852, UTF8, DOS, "", false, u8"ªlu£ouƒk∞ kàσ.txt",
         SevenZip::STORED_BYTES},
        {"bad-flag", "Cyrillic", cyrillic866, UTF8, DOS, "", false, u8"Åα¿óÑΓ ¼¿α.txt",
         SevenZip::STORED_BYTES},
        {"bad-flag", "Japanese", japaneseShiftJis, UTF8, DOS, "", false, u8"ô·û{îΩé╠âeâLâXâg.txt",
         SevenZip::STORED_BYTES},
        {"bad-flag", "emoji", cutEmoji, UTF8, DOS, "", false, u8"≡ƒÿ party.txt",
         SevenZip::STORED_BYTES},
    };
    return cases;
}

// The whole name field of a case: its form's folder, then the stored name.
inline std::string storedName(const NameCase& c) {
    return c.form + "/" + c.stored;
}
// Where extraction puts it, below the destination ('/' as separator).
inline std::string extractedName(const NameCase& c) {
    return c.form + "/" + c.expected;
}

// One archive of every case, each entry holding its own description.
inline std::string namesArchive() {
    std::vector<testzip::Entry> entries;
    for (const NameCase& c : nameCases()) {
        testzip::Entry entry(storedName(c), c.form + " " + c.script + "\n", 0, c.flags);
        entry.versionMadeBy = static_cast<std::uint16_t>(c.host << 8 | 20);
        if (!c.unicodePath.empty()) {
            const std::string field =
                unicodePathField(storedName(c), c.form + "/" + c.unicodePath, c.staleField);
            entry.localExtra = field;
            entry.centralExtra = field;
        }
        entries.push_back(entry);
    }
    return testzip::build(entries);
}

// What is wrong with an extraction of namesArchive(), given as each file's relative UTF-8
// path ('/') and contents: a line per case whose file is missing or holds other bytes, and
// one when there are files beyond the cases. Empty when all is well.
inline std::vector<std::string> problemsWith(const std::map<std::string, std::string>& files) {
    std::vector<std::string> problems;
    for (const NameCase& c : nameCases()) {
        const auto found = files.find(extractedName(c));
        if (found == files.end())
            problems.push_back(c.form + " " + c.script + ": " + extractedName(c) + " is missing");
        else if (found->second != c.form + " " + c.script + "\n")
            problems.push_back(c.form + " " + c.script + ": " + extractedName(c) + " differs");
    }
    if (files.size() != nameCases().size())
        problems.push_back(std::to_string(files.size()) + " files for " +
                           std::to_string(nameCases().size()) + " entries");
    return problems;
}

}  // namespace testnames
