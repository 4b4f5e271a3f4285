// See dialog_template.h. Layouts, all little-endian, every item on a 4-byte boundary counted
// from the template's first byte:
//
//   DIALOGEX header: version (16, 1), 0xFFFF (16), help id, extended style, style (32 each),
//     item count (16), x, y, cx, cy (16 each), menu, class, title; with DS_SETFONT: point
//     size, weight (16 each), italic, charset (8 each), typeface (string).
//   DIALOGEX item: help id, extended style, style (32 each), x, y, cx, cy (16 each), id (32),
//     class, title, creation data count (16) and that many bytes.
//   DIALOG header: style, extended style (32 each), item count, x, y, cx, cy (16 each), menu,
//     class, title; with DS_SETFONT: point size (16), typeface (string).
//   DIALOG item: style, extended style (32 each), x, y, cx, cy, id (16 each), class, title,
//     creation data count (16) and that many bytes.
//
// A name-or-ordinal is 0x0000 (none), 0xFFFF and a 16-bit ordinal, or a zero-terminated
// UTF-16 string.
#include "builder/dialog_template.h"

#include <algorithm>

#include "builder/bytes.h"

namespace builder {

namespace {

const char* const WHAT = "dialog template";
constexpr std::uint16_t EXTENDED_SIGNATURE = 0xFFFF;
constexpr std::uint16_t ORDINAL_MARK = 0xFFFF;
constexpr std::uint32_t DS_SETFONT_STYLE = 0x40;
constexpr std::uint16_t STATIC_CLASS_ORDINAL = 0x0082;
// Static control styles 0 to 2 (left, centred, right) wrap their text; the others do not.
constexpr std::uint32_t SS_TYPE_MASK = 0x1F;
constexpr std::uint32_t SS_RIGHT_STYLE = 0x2;

class Reader {
public:
    explicit Reader(const std::string& bytes) : bytes_(bytes) {}

    std::uint16_t u16() {
        std::uint16_t value = readU16(bytes_, at_, WHAT);
        at_ += 2;
        return value;
    }
    std::uint32_t u32() {
        std::uint32_t value = readU32(bytes_, at_, WHAT);
        at_ += 4;
        return value;
    }
    std::uint8_t u8() {
        requireRange(bytes_, at_, 1, WHAT);
        return static_cast<std::uint8_t>(bytes_[at_++]);
    }
    std::int16_t s16() { return static_cast<std::int16_t>(u16()); }
    std::u16string string() {
        std::u16string text;
        for (std::uint16_t unit = u16(); unit != 0; unit = u16())
            text.push_back(static_cast<char16_t>(unit));
        return text;
    }
    NameOrOrdinal nameOrOrdinal() {
        NameOrOrdinal slot;
        std::uint16_t first = readU16(bytes_, at_, WHAT);
        if (first == 0) {
            at_ += 2;
        } else if (first == ORDINAL_MARK) {
            at_ += 2;
            slot.kind = NameOrOrdinal::Kind::Ordinal;
            slot.ordinal = u16();
        } else {
            slot.kind = NameOrOrdinal::Kind::Text;
            slot.text = string();
        }
        return slot;
    }
    std::string bytes(std::uint16_t count) {
        requireRange(bytes_, at_, count, WHAT);
        std::string data = bytes_.substr(at_, count);
        at_ += count;
        return data;
    }
    void align() { at_ = (at_ + 3) / 4 * 4; }

private:
    const std::string& bytes_;
    std::uint64_t at_ = 0;
};

void writeString(stream::LittleEndianOutput& out, const std::u16string& text) {
    for (char16_t unit : text) out.write16(unit);
    out.write16(0);
}

void writeNameOrOrdinal(stream::LittleEndianOutput& out, const NameOrOrdinal& slot) {
    switch (slot.kind) {
        case NameOrOrdinal::Kind::None: out.write16(0); break;
        case NameOrOrdinal::Kind::Ordinal:
            out.write16(ORDINAL_MARK);
            out.write16(slot.ordinal);
            break;
        case NameOrOrdinal::Kind::Text: writeString(out, slot.text); break;
    }
}

void writeS16(stream::LittleEndianOutput& out, std::int16_t value) {
    out.write16(static_cast<std::uint16_t>(value));
}

// Estimated widths in dialog units. A dialog unit is a quarter of the font's average
// character width, so an average letter is 4; these widths are those of the characters
// of MS Sans Serif 8 at 96 dpi (6 pixels per 4 units), rounded up.
unsigned characterWidth(char16_t c) {
    static const std::u16string narrow = u" .,:;'!|ijlI";
    static const std::u16string slim = u"frt()[]{}-\"/\\`";
    static const std::u16string wide = u"mw";
    static const std::u16string widest = u"MW@%";
    if (narrow.find(c) != std::u16string::npos) return 2;
    if (slim.find(c) != std::u16string::npos) return 3;
    if (wide.find(c) != std::u16string::npos) return 6;
    if (widest.find(c) != std::u16string::npos) return 7;
    if (c >= u'A' && c <= u'Z') return 5;
    if (c < 0x80) return 4;
    return 5;  // beyond ASCII: no table, assume a capital's width
}

bool isLineBreak(char16_t c) {
    return c == u'\n' || c == u'\r';
}

}  // namespace

bool DialogItem::isStatic() const {
    if (windowClass.kind == NameOrOrdinal::Kind::Ordinal)
        return windowClass.ordinal == STATIC_CLASS_ORDINAL;
    if (!windowClass.isText()) return false;
    std::u16string name = windowClass.text;
    for (char16_t& c : name)
        if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
    return name == u"static";
}

bool DialogTemplate::hasFont() const {
    return (style & DS_SETFONT_STYLE) != 0;
}

DialogTemplate DialogTemplate::parse(const std::string& bytes) {
    Reader in(bytes);
    DialogTemplate dialog;
    std::uint16_t count = 0;
    dialog.extended = bytes.size() >= 4 && readU16(bytes, 2, WHAT) == EXTENDED_SIGNATURE;
    if (dialog.extended) {
        dialog.version = in.u16();
        in.u16();
        dialog.helpId = in.u32();
        dialog.exStyle = in.u32();
        dialog.style = in.u32();
    } else {
        dialog.style = in.u32();
        dialog.exStyle = in.u32();
    }
    count = in.u16();
    dialog.x = in.s16();
    dialog.y = in.s16();
    dialog.cx = in.s16();
    dialog.cy = in.s16();
    dialog.menu = in.nameOrOrdinal();
    dialog.windowClass = in.nameOrOrdinal();
    dialog.title = in.string();
    if (dialog.hasFont()) {
        dialog.pointSize = in.u16();
        if (dialog.extended) {
            dialog.weight = in.u16();
            dialog.italic = in.u8();
            dialog.charset = in.u8();
        }
        dialog.typeface = in.string();
    }
    for (std::uint16_t i = 0; i < count; ++i) {
        in.align();
        DialogItem item;
        if (dialog.extended) {
            item.helpId = in.u32();
            item.exStyle = in.u32();
            item.style = in.u32();
        } else {
            item.style = in.u32();
            item.exStyle = in.u32();
        }
        item.x = in.s16();
        item.y = in.s16();
        item.cx = in.s16();
        item.cy = in.s16();
        item.id = dialog.extended ? in.u32() : in.u16();
        item.windowClass = in.nameOrOrdinal();
        item.title = in.nameOrOrdinal();
        item.creationData = in.bytes(in.u16());
        dialog.items.push_back(std::move(item));
    }
    return dialog;
}

std::string DialogTemplate::build() const {
    stream::MemoryOutput bytes;
    stream::LittleEndianOutput out(bytes);
    if (extended) {
        out.write16(version);
        out.write16(EXTENDED_SIGNATURE);
        out.write32(helpId);
        out.write32(exStyle);
        out.write32(style);
    } else {
        out.write32(style);
        out.write32(exStyle);
    }
    out.write16(static_cast<std::uint16_t>(items.size()));
    writeS16(out, x);
    writeS16(out, y);
    writeS16(out, cx);
    writeS16(out, cy);
    writeNameOrOrdinal(out, menu);
    writeNameOrOrdinal(out, windowClass);
    writeString(out, title);
    if (hasFont()) {
        out.write16(pointSize);
        if (extended) {
            out.write16(weight);
            out.write8(italic);
            out.write8(charset);
        }
        writeString(out, typeface);
    }
    for (const DialogItem& item : items) {
        padTo(out, 4);
        if (extended) {
            out.write32(item.helpId);
            out.write32(item.exStyle);
            out.write32(item.style);
        } else {
            out.write32(item.style);
            out.write32(item.exStyle);
        }
        writeS16(out, item.x);
        writeS16(out, item.y);
        writeS16(out, item.cx);
        writeS16(out, item.cy);
        if (extended)
            out.write32(item.id);
        else
            out.write16(static_cast<std::uint16_t>(item.id));
        writeNameOrOrdinal(out, item.windowClass);
        writeNameOrOrdinal(out, item.title);
        out.write16(static_cast<std::uint16_t>(item.creationData.size()));
        writeBytes(out, item.creationData);
    }
    return bytes.bytes();
}

unsigned estimatedTextWidth(const std::u16string& text) {
    unsigned width = 0;
    for (char16_t c : text) width += characterWidth(c);
    return width;
}

unsigned estimatedLineCount(const std::u16string& text, unsigned width) {
    width = std::max(width, 1u);
    unsigned lines = 0;
    size_t start = 0;
    while (start <= text.size()) {
        // One paragraph: up to the next line break. "\r\n" is one break.
        size_t end = start;
        while (end < text.size() && !isLineBreak(text[end])) ++end;
        unsigned used = 0;  // width taken on the current line
        unsigned paragraphLines = 1;
        size_t word = start;
        while (word < end) {
            size_t wordEnd = word;
            while (wordEnd < end && text[wordEnd] != u' ') ++wordEnd;
            const unsigned wordWidth = estimatedTextWidth(text.substr(word, wordEnd - word));
            const unsigned space = used == 0 ? 0 : characterWidth(u' ');
            if (used + space + wordWidth <= width) {
                used += space + wordWidth;
            } else if (wordWidth <= width) {
                ++paragraphLines;
                used = wordWidth;
            } else {
                // Broken inside the word: it fills whole lines and leaves the rest on the last.
                if (used != 0) ++paragraphLines;
                paragraphLines += (wordWidth - 1) / width;
                used = wordWidth - (wordWidth - 1) / width * width;
            }
            word = wordEnd;
            while (word < end && text[word] == u' ') ++word;
        }
        lines += paragraphLines;
        if (end == text.size()) break;
        start =
            end + (text[end] == u'\r' && end + 1 < text.size() && text[end + 1] == u'\n' ? 2 : 1);
    }
    return lines;
}

void replaceQuestion(DialogTemplate& dialog, const std::u16string& text) {
    auto question =
        std::find_if(dialog.items.begin(), dialog.items.end(), [](const DialogItem& item) {
            return item.isStatic() && item.title.isText() && !item.title.text.empty();
        });
    if (question == dialog.items.end()) throw FormatError("the dialog has no text to replace");
    if ((question->style & SS_TYPE_MASK) > SS_RIGHT_STYLE)
        throw FormatError("the dialog's text does not wrap over several lines");
    question->title.text = text;

    const int lines = static_cast<int>(
        estimatedLineCount(text, static_cast<unsigned>(std::max<int>(question->cx, 1))));
    const int needed = lines * static_cast<int>(LINE_HEIGHT);
    const int growth = needed - question->cy;
    if (growth <= 0) return;
    if (dialog.cy + growth > static_cast<int>(MAX_DIALOG_HEIGHT))
        throw FormatError("the text is too long: it needs about " + std::to_string(lines) +
                          " lines, more than fit in a window on a small screen");
    const int oldBottom = question->y + question->cy;
    for (DialogItem& item : dialog.items)
        if (&item != &*question && item.y >= oldBottom)
            item.y = static_cast<std::int16_t>(item.y + growth);
    question->cy = static_cast<std::int16_t>(needed);
    dialog.cy = static_cast<std::int16_t>(dialog.cy + growth);
}

}  // namespace builder
