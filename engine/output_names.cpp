// Component rules for output paths made from item names (see output_names.h).

#include "engine/output_names.h"

#include <array>

#include "io/path.h"

namespace engine5 {
namespace outputnames {

namespace {

// The names Windows reserves for devices in every folder (COM0, LPT0 and COM10 are plain
// file names; Wine agrees on all of these). Windows 10 and later also reserve COM and LPT
// with a superscript one, two or three (U+00B9, U+00B2, U+00B3), here in the UTF-8 that
// decoded names are in. Letter case is folded for ASCII only, which is all these names hold.
constexpr std::array<const char*, 30> DEVICE_NAMES = {
    "CON",         "PRN",         "AUX",         "NUL",         "COM1",        "COM2",
    "COM3",        "COM4",        "COM5",        "COM6",        "COM7",        "COM8",
    "COM9",        "LPT1",        "LPT2",        "LPT3",        "LPT4",        "LPT5",
    "LPT6",        "LPT7",        "LPT8",        "LPT9",        "CONIN$",      "CONOUT$",
    "COM\xC2\xB9", "COM\xC2\xB2", "COM\xC2\xB3", "LPT\xC2\xB9", "LPT\xC2\xB2", "LPT\xC2\xB3"};

// The first letters of the names above, which isDeviceName() looks at before anything else.
constexpr bool beginsLikeADevice(char c) {
    return c == 'A' || c == 'C' || c == 'L' || c == 'N' || c == 'P';
}
static_assert(
    [] {
        for (const char* name : DEVICE_NAMES)
            if (!beginsLikeADevice(name[0])) return false;
        return true;
    }(),
    "every device name begins with a letter isDeviceName() lets through");

bool isSeparator(char c) {
    return c == '/' || c == '\\';
}

std::string withoutTrailing(std::string text, const char* characters) {
    const std::string::size_type last = text.find_last_not_of(characters);
    text.erase(last == std::string::npos ? 0 : last + 1);
    return text;
}

// The C locale's toupper, which is what the system's names are compared with, inline: it
// runs for every device name and every entry.
char asciiUpper(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

bool equalsIgnoringCase(const std::string& text, const char* upper) {
    std::string::size_type i = 0;
    for (; upper[i] != '\0'; ++i) {
        if (i == text.size()) return false;
        if (asciiUpper(text[i]) != upper[i]) return false;
    }
    return i == text.size();
}

}  // namespace

std::vector<std::string> splitItemName(const std::string& name) {
    std::vector<std::string> components(1);
    for (char c : name) {
        if (isSeparator(c)) {
            components.emplace_back();
        } else {
            components.back() += c;
        }
    }
    return components;
}

bool isDroppedComponent(const std::string& component, bool isLast) {
    return (component.empty() && !isLast) || component == "." || component == "..";
}

std::string cleanComponent(const std::string& component, bool stripInvalid) {
    std::string cleaned;
    cleaned.reserve(component.size());
    for (char c : component) {
        if (c == ':') continue;
        if (stripInvalid && !io::Path::isValidNameCharacter(c)) continue;
        cleaned += c;
    }
    return cleaned;
}

std::string withoutTrailingDotsAndBlanks(const std::string& component) {
    return withoutTrailing(component, ". ");
}

std::vector<std::string> outputComponents(const std::string& name, bool stripInvalid) {
    const std::vector<std::string> rawComponents = splitItemName(name);
    std::vector<std::string> components;
    for (std::size_t i = 0; i < rawComponents.size(); ++i) {
        const std::string cleaned = cleanComponent(rawComponents[i], stripInvalid);
        const std::string trimmed = withoutTrailingDotsAndBlanks(cleaned);
        // ".", "..", ".. " and "....": nothing of them is left, but they were not empty.
        if (trimmed.empty() && !cleaned.empty()) continue;
        if (isDroppedComponent(trimmed, i + 1 == rawComponents.size())) continue;
        components.push_back(avoidDeviceName(trimmed));
    }
    if (components.empty()) components.emplace_back();
    return components;
}

bool isDeviceName(const std::string& component) {
    // Every device name begins with A, C, L, N or P, and nothing is ignored before a name's
    // first character: most components are told apart here, without a copy.
    if (component.empty() || !beginsLikeADevice(asciiUpper(component[0]))) return false;
    // Windows ignores trailing dots and spaces, then everything from the first dot, then
    // spaces before that dot.
    std::string base = withoutTrailing(component, ". ");
    base = base.substr(0, base.find('.'));
    base = withoutTrailing(base, " ");
    for (const char* device : DEVICE_NAMES) {
        if (equalsIgnoringCase(base, device)) return true;
    }
    return false;
}

std::string avoidDeviceName(const std::string& component) {
    if (!isDeviceName(component)) return component;
    const std::string::size_type dot = component.find('.');
    if (dot == std::string::npos) return component + "_1";
    return component.substr(0, dot) + "_1" + component.substr(dot);
}

}  // namespace outputnames
}  // namespace engine5
