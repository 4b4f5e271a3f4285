// The stand-in's letter case mapping (see letter_case.h). Windows maps from its own tables;
// these ranges are the ones of the Unicode simple upper-case mapping that file names in
// European scripts meet, worked out from the code charts.
#include "platform/posix/letter_case.h"

namespace {

// Blocks whose letters come in pairs from the block's first unit on, the capital first.
struct PairedBlock {
    WCHAR first;
    WCHAR last;
};

constexpr PairedBlock PAIRED_BLOCKS[] = {
    {0x0100, 0x0137},  // Latin Extended-A: Ā ā to Ķ ķ
    {0x0139, 0x0148},  // Ĺ ĺ to Ň ň
    {0x014A, 0x0177},  // Ŋ ŋ to Ŷ ŷ
    {0x0179, 0x017E},  // Ź ź to Ž ž
    {0x01DE, 0x01EF},  // Ǟ ǟ to Ǯ ǯ
    {0x01F8, 0x021F},  // Ǹ ǹ to Ȟ ȟ
    {0x03D8, 0x03EF},  // Greek archaic and Coptic letters
    {0x0460, 0x0481},  // Cyrillic: Ѡ ѡ to Ҁ ҁ
    {0x048A, 0x04BF},  // Ҋ ҋ to Ҿ ҿ
    {0x04C1, 0x04CE},  // Ӂ ӂ to Ӎ ӎ
    {0x04D0, 0x052F},  // Ӑ ӑ to Ԯ ԯ
    {0x1E00, 0x1E95},  // Latin Extended Additional: Ḁ ḁ to Ẕ ẕ
    {0x1EA0, 0x1EFF},  // Ạ ạ to Ỿ ỿ
};

WCHAR upper(WCHAR unit) {
    if (unit >= 'a' && unit <= 'z') return static_cast<WCHAR>(unit - 0x20);
    if (unit < 0x80) return unit;
    // Latin-1: à to þ but the division sign; ÿ's capital lives in Latin Extended-A.
    if (unit >= 0x00E0 && unit <= 0x00FE && unit != 0x00F7) return static_cast<WCHAR>(unit - 0x20);
    if (unit == 0x00FF) return 0x0178;
    // The dotless i pairs with no capital of its own block.
    if (unit == 0x0131) return unit;
    for (const PairedBlock& block : PAIRED_BLOCKS) {
        if (unit < block.first || unit > block.last) continue;
        const bool small = ((unit - block.first) & 1) != 0;
        return small ? static_cast<WCHAR>(unit - 1) : unit;
    }
    // Greek: α to ω, the accented vowels. Windows leaves the final sigma as it is.
    if (unit == 0x03C2) return unit;
    if (unit >= 0x03B1 && unit <= 0x03CB) return static_cast<WCHAR>(unit - 0x20);
    if (unit == 0x03AC) return 0x0386;
    if (unit >= 0x03AD && unit <= 0x03AF) return static_cast<WCHAR>(unit - 0x25);
    if (unit == 0x03CC) return 0x038C;
    if (unit == 0x03CD || unit == 0x03CE) return static_cast<WCHAR>(unit - 0x3F);
    // Cyrillic: а to я, then ѐ to џ.
    if (unit >= 0x0430 && unit <= 0x044F) return static_cast<WCHAR>(unit - 0x20);
    if (unit >= 0x0450 && unit <= 0x045F) return static_cast<WCHAR>(unit - 0x50);
    if (unit == 0x04CF) return 0x04C0;
    // Fullwidth Latin, which file names in East Asian systems use.
    if (unit >= 0xFF41 && unit <= 0xFF5A) return static_cast<WCHAR>(unit - 0x20);
    return unit;
}

}  // namespace

DWORD CharUpperBuffW(LPWSTR text, DWORD length) {
    for (DWORD i = 0; i < length; ++i) text[i] = upper(text[i]);
    return length;
}
