#pragma once
// Dialog templates (RT_DIALOG resources) as the builder edits them: parsed from the binary
// DIALOGEX or classic DIALOG form into fields, changed, and written back in the same form.
// Every field the builder does not change comes out as it went in, control creation data
// included. It changes texts and geometry only; it does not create controls or dialogs.

#include <cstdint>
#include <string>
#include <vector>

namespace builder {

// A menu, window class or control text slot: absent, a 16-bit ordinal, or a UTF-16 string.
struct NameOrOrdinal {
    enum class Kind { None, Ordinal, Text };
    Kind kind = Kind::None;
    std::uint16_t ordinal = 0;
    std::u16string text;

    bool isText() const { return kind == Kind::Text; }
};

struct DialogItem {
    std::uint32_t helpId = 0;  // DIALOGEX only
    std::uint32_t exStyle = 0;
    std::uint32_t style = 0;
    std::int16_t x = 0, y = 0, cx = 0, cy = 0;
    std::uint32_t id = 0;  // 16 bits in a classic DIALOG
    NameOrOrdinal windowClass;
    NameOrOrdinal title;
    std::string creationData;  // the bytes after the count, kept as they are

    // Buttons, statics and the other predefined classes may be named by ordinal or by text.
    bool isStatic() const;
};

class DialogTemplate {
public:
    // Throws FormatError when the bytes are not a dialog template.
    static DialogTemplate parse(const std::string& bytes);
    std::string build() const;

    bool extended = true;
    std::uint16_t version = 1;  // DIALOGEX only
    std::uint32_t helpId = 0;   // DIALOGEX only
    std::uint32_t exStyle = 0;
    std::uint32_t style = 0;
    std::int16_t x = 0, y = 0, cx = 0, cy = 0;
    NameOrOrdinal menu;
    NameOrOrdinal windowClass;
    std::u16string title;
    // Present when the style has DS_SETFONT.
    std::uint16_t pointSize = 0;
    std::uint16_t weight = 0;  // DIALOGEX only
    std::uint8_t italic = 0;   // DIALOGEX only
    std::uint8_t charset = 0;  // DIALOGEX only
    std::u16string typeface;
    std::vector<DialogItem> items;

    bool hasFont() const;
};

// Dialog units a text of the dialog font ("MS Sans Serif" 8) takes: an estimate from typical
// character widths, on the generous side so that wrapped text is not cut off.
unsigned estimatedTextWidth(const std::u16string& text);
// Lines the text takes when wrapped at word boundaries in a control `width` units wide
// (explicit line breaks count; a word wider than a line takes as many lines as it needs).
unsigned estimatedLineCount(const std::u16string& text, unsigned width);

// Puts `text` into the first static control that has a text, and where it needs more lines
// than the control has room for, makes the control taller and moves the controls below it
// and the dialog's bottom edge down by as much. Throws FormatError when the template has no
// such control or the dialog would grow beyond MAX_DIALOG_HEIGHT.
void replaceQuestion(DialogTemplate& dialog, const std::u16string& text);

// Dialog units of one line of the dialog font: a dialog unit is an eighth of its height.
constexpr unsigned LINE_HEIGHT = 8;
// The tallest dialog the builder makes: about 480 pixels with the 8-point font, so it still
// fits on a 640 by 480 screen.
constexpr unsigned MAX_DIALOG_HEIGHT = 290;

}  // namespace builder
