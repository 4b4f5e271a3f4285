#pragma once
// The system's strings, UTF-8 byte strings, in the UTF-16 form the Windows calls take, and
// back: what the path seam (file_name_calls.h) converts names with and what the windows of
// app/ convert their texts with; and text of the system's code pages into UTF-8. Nothing else
// converts. Also the decimal text of a number, for
// numbered names and the system's error codes in messages.

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/win32.h"

namespace io {
namespace systemtext {

using WideString = std::basic_string<WCHAR>;

// False when the text is no UTF-8: such a name would reach the call as another name.
bool toWide(const std::string& text, WideString& wide);
// For texts that are shown: a byte that starts no character shows as U+FFFD.
WideString toWideForDisplay(const std::string& text);
// `length` units of an answer; an unpaired surrogate, which a Windows name may hold, becomes
// U+FFFD.
std::string fromWide(const WCHAR* text, std::size_t length);
// The UTF-16 units the text takes in a call.
std::size_t wideLength(const std::string& text);
// The longest start of the text that takes at most `units` UTF-16 units, cut between two
// characters.
std::string withinWideLength(const std::string& text, std::size_t units);
// The system's OEM code page: the one Windows programs read names in that an archive does not
// mark as UTF-8 (437 on a US or Western European system, 932 on a Japanese one).
unsigned oemCodePage();
// `bytes` read as text of code page `page`, in UTF-8; false when they are no text of that page
// (a byte sequence it does not define) or the system has no such page.
bool fromCodePage(unsigned page, const std::string& bytes, std::string& text);
// The text in UTF-16 with every letter in upper case, as Windows compares file names when it
// ignores their case (so "INSTÄLL MÉ.EXE" and "Inställ Mé.exe" are the same). A byte that
// starts no character shows as U+FFFD.
WideString upperCase(const std::string& text);
// The value's decimal digits, without sign or leading zeros ("0" for zero). Written out here
// rather than taken from std::to_string (docs/stub-size.md).
std::string decimalText(std::uint32_t value);

}  // namespace systemtext
}  // namespace io
