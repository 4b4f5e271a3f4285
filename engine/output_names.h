#pragma once
// The rules that turn the components of an item name, which come from the archive and are
// untrusted, into components that can only name a new file or folder under the destination.
// Existing files at the destination are not looked at here: the reader base does that.

#include <string>
#include <vector>

namespace engine5 {
namespace outputnames {

// Splits an item name at every slash or backslash. Empty components stay (a leading, doubled
// or trailing separator yields one), so the number of separators decides the shape.
std::vector<std::string> splitItemName(const std::string& name);

// True for a component that names no folder of its own and is dropped: "..", which would
// climb out of its folder, and "." or an empty one (from "./name", "/name" or "a//b"), which
// stand for the folder they are in. An empty last component stays: a name that ends with a
// separator ends in a folder, and its path keeps the trailing backslash that says so.
bool isDroppedComponent(const std::string& component, bool isLast);

// Removes the colon, which would address another drive (C:x) or an alternate data stream of
// a file or folder that existed before (docs:evil). With stripInvalid set, also every other
// byte that a file name may not contain, so that the existing-name checks see the name that
// will really be created.
std::string cleanComponent(const std::string& component, bool stripInvalid);

// Without its trailing dots and blanks, which Windows removes from every component of a name
// before it looks the name up ("a." and "a " name "a", ".. " names ".."). A \\?\ name is taken
// as given, so the rule is applied here, before a name reaches the calls in that form.
std::string withoutTrailingDotsAndBlanks(const std::string& component);

// The components of an item name as they become output names: split, cleaned, their trailing
// dots and blanks removed, dropped when they name no folder of their own (a component of dots
// and blanks alone stands for its folder or the one above, wherever it is), and device names
// avoided. No component remaining gives one empty component. Also the form in which another
// name (the run-after command's program) is compared with the items.
std::vector<std::string> outputComponents(const std::string& name, bool stripInvalid);

// True for a name that Windows resolves to a device instead of a file in its folder: CON,
// PRN, AUX, NUL, COM1 to COM9, LPT1 to LPT9, COM and LPT with a superscript 1, 2 or 3,
// CONIN$ and CONOUT$, in any letter case, also with an extension and with spaces before the
// extension or trailing dots and spaces ("nul.txt", "CON .log", "com1.").
bool isDeviceName(const std::string& component);

// A device name is taken by the device itself, so it is treated like an existing name and
// gets the first numbered variant, the number before the extension ("CON" -> "CON_1",
// "nul.txt" -> "nul_1.txt"). Other components are returned unchanged.
std::string avoidDeviceName(const std::string& component);

}  // namespace outputnames
}  // namespace engine5
