// The built stub as a file: a 32-bit GUI program for i386 that imports no library a planted
// copy could stand in for at load time, with its three dialog templates exactly as laid out
// (controls in template order, ids, classes, texts, positions, sizes, styles), its icon and its
// manifest. Read with the loader's data-file mode and the PE layout, never by running it.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <cstring>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/win32.h"
#include "tests/e2e/e2e_support.h"
#include "tests/support/test_support.h"

namespace {

// ---- the PE file -------------------------------------------------------------------------

std::uint16_t u16(const std::string& bytes, std::size_t at) {
    return static_cast<std::uint16_t>(static_cast<unsigned char>(bytes.at(at)) |
                                      static_cast<unsigned char>(bytes.at(at + 1)) << 8);
}

std::uint32_t u32(const std::string& bytes, std::size_t at) {
    return u16(bytes, at) | static_cast<std::uint32_t>(u16(bytes, at + 2)) << 16;
}

struct PeFile {
    explicit PeFile(std::string file) : bytes(std::move(file)) {
        header = u32(bytes, 0x3C);  // e_lfanew
        optional = header + 24;     // after "PE\0\0" and the file header
        sections = optional + u16(bytes, header + 20);
        sectionCount = u16(bytes, header + 6);
    }
    // The file offset of a relative virtual address, through the section table.
    std::size_t offsetOf(std::uint32_t rva) const {
        for (unsigned i = 0; i < sectionCount; ++i) {
            const std::size_t entry = sections + i * 40;
            const std::uint32_t address = u32(bytes, entry + 12);
            const std::uint32_t size = u32(bytes, entry + 16);
            if (rva >= address && rva < address + size)
                return u32(bytes, entry + 20) + (rva - address);
        }
        throw std::runtime_error("address outside every section");
    }
    std::string cString(std::size_t at) const { return bytes.c_str() + at; }

    std::string bytes;
    std::size_t header, optional, sections;
    unsigned sectionCount;
};

TEST(StubImage, IsAThirtyTwoBitGuiProgramForI386) {
    const PeFile pe(testsupport::readFile(e2e::stubPath()));
    EXPECT_EQ(pe.bytes.substr(pe.header, 4), std::string("PE\0\0", 4));
    EXPECT_EQ(u16(pe.bytes, pe.header + 4), 0x014C);  // IMAGE_FILE_MACHINE_I386
    EXPECT_EQ(u16(pe.bytes, pe.optional), 0x010B);    // PE32 optional header
    EXPECT_EQ(u16(pe.bytes, pe.optional + 68), 2);    // IMAGE_SUBSYSTEM_WINDOWS_GUI
    // IMAGE_FILE_LARGE_ADDRESS_AWARE in the file header's characteristics: up to 4 GiB of
    // address space under a 64-bit Windows.
    EXPECT_NE(u16(pe.bytes, pe.header + 22) & 0x0020, 0);
}

// Libraries imported at link time are loaded before the stub's first instruction, searched in
// the stub's own folder first unless the system keeps them among its known libraries; only
// those may be imported. The rest is loaded at run time from the system folder.
TEST(StubImage, ImportsOnlyLibrariesThatCannotBePlantedBesideIt) {
    const PeFile pe(testsupport::readFile(e2e::stubPath()));
    const std::uint32_t importTable = u32(pe.bytes, pe.optional + 96 + 8 * 1);  // directory 1
    ASSERT_NE(importTable, 0u);
    std::set<std::string> imported;
    for (std::size_t at = pe.offsetOf(importTable); u32(pe.bytes, at + 12) != 0; at += 20) {
        std::string name = pe.cString(pe.offsetOf(u32(pe.bytes, at + 12)));
        for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        imported.insert(name);
    }
    EXPECT_EQ(imported, (std::set<std::string>{"kernel32.dll", "msvcrt.dll", "user32.dll"}));
}

// ---- the resources -----------------------------------------------------------------------

class StubResources : public testing::Test {
protected:
    void SetUp() override {
        module =
            LoadLibraryExA(e2e::stubPath().string().c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
        ASSERT_NE(module, nullptr) << "cannot read the stub's resources";
    }
    void TearDown() override {
        if (module != nullptr) FreeLibrary(module);
    }
    std::string resource(const char* name, LPCSTR type) {
        HRSRC found = FindResourceA(module, name, type);
        if (found == nullptr) return {};
        const char* bytes = static_cast<const char*>(LockResource(LoadResource(module, found)));
        return std::string(bytes, SizeofResource(module, found));
    }
    HMODULE module = nullptr;
};

struct Control {
    std::uint32_t id;
    std::string className;  // "BUTTON", "EDIT" or "STATIC"
    std::string text;
    int x, y, width, height;
    std::uint32_t style;  // besides WS_CHILD | WS_VISIBLE, which every control has
    std::uint32_t exStyle;
};

struct Dialog {
    std::string title;
    int width, height;
    std::uint32_t style;
    int pointSize;
    std::string font;
    std::vector<Control> controls;
};

// Reads a DLGTEMPLATEEX: a header, then each DLGITEMTEMPLATEEX on a 4-byte boundary.
class TemplateReader {
public:
    explicit TemplateReader(const std::string& bytes) : bytes_(bytes) {}

    Dialog read() {
        Dialog dialog;
        EXPECT_EQ(word(), 1);       // dlgVer
        EXPECT_EQ(word(), 0xFFFF);  // signature of the extended form
        dword();                    // helpID
        dword();                    // exStyle
        dialog.style = dword();
        const unsigned count = word();
        word(), word();  // x, y
        dialog.width = static_cast<std::int16_t>(word());
        dialog.height = static_cast<std::int16_t>(word());
        EXPECT_EQ(nameOrOrdinal(), "");  // no menu
        EXPECT_EQ(nameOrOrdinal(), "");  // the standard dialog class
        dialog.title = text();
        dialog.pointSize = word();
        word();    // weight
        at_ += 2;  // italic, charset
        dialog.font = text();
        for (unsigned i = 0; i < count; ++i) dialog.controls.push_back(control());
        return dialog;
    }

private:
    Control control() {
        at_ = (at_ + 3) & ~std::size_t{3};
        Control item;
        dword();  // helpID
        item.exStyle = dword();
        item.style = dword() & ~static_cast<std::uint32_t>(WS_CHILD | WS_VISIBLE);
        item.x = static_cast<std::int16_t>(word());
        item.y = static_cast<std::int16_t>(word());
        item.width = static_cast<std::int16_t>(word());
        item.height = static_cast<std::int16_t>(word());
        item.id = dword();
        // Either an ordinal of a predefined class or its name (class names ignore case).
        item.className = nameOrOrdinal();
        for (char& c : item.className)
            c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        item.text = nameOrOrdinal();
        const std::uint16_t creationData = word();
        at_ += creationData;
        return item;
    }
    std::uint16_t word() {
        const std::uint16_t value = u16(bytes_, at_);
        at_ += 2;
        return value;
    }
    std::uint32_t dword() {
        const std::uint32_t value = u32(bytes_, at_);
        at_ += 4;
        return value;
    }
    // A zero-terminated UTF-16 text (ASCII here).
    std::string text() {
        std::string result;
        for (std::uint16_t c = word(); c != 0; c = word()) result += static_cast<char>(c);
        return result;
    }
    // 0: none; 0xFFFF then an ordinal (the predefined classes); else a text.
    std::string nameOrOrdinal() {
        const std::uint16_t first = u16(bytes_, at_);
        if (first == 0) {
            at_ += 2;
            return "";
        }
        if (first != 0xFFFF) return text();
        at_ += 2;
        switch (word()) {
            case 0x0080: return "BUTTON";
            case 0x0081: return "EDIT";
            case 0x0082: return "STATIC";
            default: return "?";
        }
    }

    const std::string& bytes_;
    std::size_t at_ = 0;
};

constexpr std::uint32_t NO_ID = 0xFFFFFFFF;  // -1
constexpr std::uint32_t FRAME =
    WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_CENTER | DS_SETFONT;

// The layouts the three dialogs are designed with, typed in by hand.
const Dialog CONFIRMATION = {
    "Self-Extracting archive",
    287,
    41,
    FRAME,
    8,
    "MS Sans Serif",
    {
        {1, "BUTTON", "OK", 90, 20, 50, 14, BS_DEFPUSHBUTTON | WS_TABSTOP, 0},
        {2, "BUTTON", "Cancel", 145, 20, 50, 14, BS_PUSHBUTTON | WS_TABSTOP, 0},
        {NO_ID, "STATIC",
         "This is a self-extracting Zip archive. Do you wish to continue and extract files?", 5, 5,
         275, 10, SS_CENTER, 0},
    }};

const Dialog DESTINATION = {
    "Self-Extracting archive",
    287,
    55,
    FRAME,
    8,
    "MS Sans Serif",
    {
        {1, "BUTTON", "OK", 230, 35, 50, 14, BS_DEFPUSHBUTTON | WS_TABSTOP, 0},
        {2, "BUTTON", "Cancel", 175, 35, 50, 14, BS_PUSHBUTTON | WS_TABSTOP, 0},
        {1018, "STATIC", "Extract to:", 5, 5, 40, 10, SS_LEFT | WS_GROUP, 0},
        {1007, "EDIT", "", 5, 15, 220, 12, ES_AUTOHSCROLL | WS_TABSTOP, WS_EX_CLIENTEDGE},
        {1008, "BUTTON", "&Browse", 230, 15, 50, 14, BS_PUSHBUTTON | WS_TABSTOP, 0},
    }};

const Dialog PROGRESS = {
    "Self-Extracting archive",
    287,
    50,
    FRAME,
    8,
    "MS Sans Serif",
    {
        {2, "BUTTON", "Cancel", 230, 30, 50, 14, BS_PUSHBUTTON | WS_TABSTOP, 0},
        {1021, "STATIC", "", 5, 34, 215, 8, SS_LEFT | WS_GROUP, 0},
        {1010, "STATIC", "", 5, 17, 275, 10, SS_LEFT | WS_GROUP, 0},
        {1020, "STATIC", "", 55, 2, 225, 12, SS_LEFT | SS_CENTERIMAGE | WS_GROUP, WS_EX_STATICEDGE},
        {1019, "STATIC", "Extracting:", 5, 5, 40, 10, SS_LEFT | WS_GROUP, 0},
    }};

void expectLayout(const Dialog& actual, const Dialog& expected, const char* name) {
    SCOPED_TRACE(name);
    EXPECT_EQ(actual.title, expected.title);
    EXPECT_EQ(actual.width, expected.width);
    EXPECT_EQ(actual.height, expected.height);
    EXPECT_EQ(actual.style, expected.style);
    EXPECT_EQ(actual.pointSize, expected.pointSize);
    EXPECT_EQ(actual.font, expected.font);
    ASSERT_EQ(actual.controls.size(), expected.controls.size());
    for (std::size_t i = 0; i < expected.controls.size(); ++i) {
        const Control& a = actual.controls[i];
        const Control& e = expected.controls[i];
        SCOPED_TRACE("control " + std::to_string(i));
        EXPECT_TRUE(a.id == e.id || (e.id == NO_ID && a.id == 0xFFFF)) << a.id;
        EXPECT_EQ(a.className, e.className);
        // The notice's text is the publisher's own: any text will do.
        if (e.id != 1021) {
            EXPECT_EQ(a.text, e.text);
        }
        EXPECT_EQ(a.x, e.x);
        EXPECT_EQ(a.y, e.y);
        EXPECT_EQ(a.width, e.width);
        EXPECT_EQ(a.height, e.height);
        EXPECT_EQ(a.style, e.style);
        EXPECT_EQ(a.exStyle, e.exStyle);
    }
}

TEST_F(StubResources, DialogsKeepTheirLayoutControlByControl) {
    const std::string confirmation = resource("CONFIRMATION", RT_DIALOG);
    const std::string destination = resource("DESTINATION", RT_DIALOG);
    const std::string progress = resource("PROGRESS", RT_DIALOG);
    ASSERT_FALSE(confirmation.empty());
    ASSERT_FALSE(destination.empty());
    ASSERT_FALSE(progress.empty());
    expectLayout(TemplateReader(confirmation).read(), CONFIRMATION, "CONFIRMATION");
    expectLayout(TemplateReader(destination).read(), DESTINATION, "DESTINATION");
    Dialog shownProgress = TemplateReader(progress).read();
    expectLayout(shownProgress, PROGRESS, "PROGRESS");
    EXPECT_FALSE(shownProgress.controls.at(1).text.empty()) << "no publisher notice";
}

TEST_F(StubResources, IconAndManifestArePresentAndTheStubCarriesNoConfiguration) {
    EXPECT_NE(FindResourceA(module, "Icon", RT_GROUP_ICON), nullptr);
    const std::string manifest = resource(MAKEINTRESOURCEA(1), RT_MANIFEST);
    EXPECT_NE(manifest.find("name=\"Microsoft.Windows.Common-Controls\" version=\"6.0.0.0\""),
              std::string::npos);
    EXPECT_NE(manifest.find("requestedExecutionLevel level=\"asInvoker\""), std::string::npos);
    EXPECT_NE(
        manifest.find(
            "<dpiAware "
            "xmlns=\"http://schemas.microsoft.com/SMI/2005/WindowsSettings\">true</dpiAware>"),
        std::string::npos);
    EXPECT_NE(manifest.find("<supportedOS Id=\"{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}\"/>"),
              std::string::npos);
    // Where the system allows long paths, the unprefixed calls take them too.
    EXPECT_NE(
        manifest.find(
            "<longPathAware "
            "xmlns=\"http://schemas.microsoft.com/SMI/2016/WindowsSettings\">true</longPathAware>"),
        std::string::npos);
    // RUN and DESTINATION belong to each self-extracting archive, not to the stub.
    EXPECT_EQ(FindResourceA(module, "RUN", RT_RCDATA), nullptr);
    EXPECT_EQ(FindResourceA(module, "DESTINATION", RT_RCDATA), nullptr);
}

}  // namespace
