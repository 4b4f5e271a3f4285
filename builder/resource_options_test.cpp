// The options that rewrite resources, applied to the stub's own resources: the caption of
// all three dialogs and the question, version information read back field by field (the
// layout checked against the documented one, not against the writer), and the manifest's
// execution level with the rest of the manifest untouched.
#include "builder/resource_options.h"

#include <gtest/gtest.h>

#include "builder/bytes.h"
#include "builder/dialog_template.h"
#include "builder/manifest.h"
#include "builder/pe_image.h"
#include "builder/version_info.h"
#include "builder/wide_text.h"
#include "tests/support/test_support.h"

namespace builder {
namespace {

ResourceTable stubResources() {
    return PeImage(testsupport::readFile(ZIPSFX_STUB_RESOURCES)).resources();
}

std::string utf16Bytes(const std::u16string& text) {
    stream::MemoryOutput bytes;
    stream::LittleEndianOutput out(bytes);
    for (char16_t unit : text) out.write16(unit);
    return bytes.bytes();
}

TEST(ResourceOptions, TitleGoesIntoEveryDialogAndPromptIntoTheQuestion) {
    ResourceTable table = stubResources();
    const ResourceTable original = table;
    BuildOptions options;
    options.title = "Setup of Tools 2.0 \xe2\x80\x94 caf\xc3\xa9";  // an em dash and an e acute
    options.prompt = "Install the tools?";
    applyResourceOptions(table, options);
    for (const char* name :
         {"CONFIRMATION", "DESTINATION", "PROGRESS", "PASSWORD", "LICENSE", "OVERWRITE"}) {
        SCOPED_TRACE(name);
        ASSERT_NE(original.find(RT_DIALOG_TYPE, name), nullptr) << "the stub carries the window";
        const DialogTemplate before =
            DialogTemplate::parse(original.find(RT_DIALOG_TYPE, name)->data);
        const DialogTemplate after = DialogTemplate::parse(table.find(RT_DIALOG_TYPE, name)->data);
        EXPECT_EQ(after.title, u"Setup of Tools 2.0 \u2014 caf\u00e9");
        ASSERT_EQ(after.items.size(), before.items.size());
        for (size_t i = 0; i < after.items.size(); ++i) {
            if (std::string(name) == "CONFIRMATION" && i == 2)
                EXPECT_EQ(after.items[i].title.text, u"Install the tools?");
            else
                EXPECT_EQ(after.items[i].title.text, before.items[i].title.text) << i;
        }
    }
    // Nothing else changed.
    EXPECT_EQ(table.find(RT_MANIFEST_TYPE, 1)->data, original.find(RT_MANIFEST_TYPE, 1)->data);
    EXPECT_EQ(table.find(RT_VERSION_TYPE, 1)->data, original.find(RT_VERSION_TYPE, 1)->data);
}

TEST(ResourceOptions, PromptNeedsAConfirmationDialog) {
    ResourceTable table = stubResources();
    table.remove(RT_DIALOG_TYPE, "CONFIRMATION");
    BuildOptions options;
    options.prompt = "Go?";
    EXPECT_THROW(applyResourceOptions(table, options), FormatError);
}

// The value of the string `key` in a version resource, found as the layout places it: the
// key in UTF-16 with its terminator, padding to 4 bytes, the value with its terminator.
std::optional<std::u16string> versionString(const std::string& resource,
                                            const std::u16string& key) {
    const size_t at = resource.find(utf16Bytes(key) + std::string(2, '\0'));
    if (at == std::string::npos) return std::nullopt;
    size_t value = alignUp(static_cast<std::uint32_t>(at + 2 * key.size() + 2), 4);
    std::u16string text;
    for (std::uint16_t unit; (unit = readU16(resource, value, "test")) != 0; value += 2)
        text.push_back(unit);
    // The block's value length (in units, with the terminator) is the word two after its start.
    const std::uint32_t blockStart = static_cast<std::uint32_t>(at - 6);
    EXPECT_EQ(readU16(resource, blockStart + 2, "test"), text.size() + 1) << utf8FromUtf16(key);
    EXPECT_EQ(readU16(resource, blockStart + 4, "test"), 1) << utf8FromUtf16(key);  // text
    return text;
}

TEST(ResourceOptions, VersionInformation) {
    ResourceTable table = stubResources();
    BuildOptions options;
    options.version.productName = "Tools";
    options.version.productVersion = VersionNumber{"2.0 beta", {2, 0, 0, 0}};
    options.version.company = "Example Ltd";
    options.version.description = "Tools installer";
    options.version.copyright = "\xc2\xa9 2024 Example";
    options.version.fileVersion = VersionNumber{"1.2.3.4", {1, 2, 3, 4}};
    // A version resource already in the stub is replaced, whatever its language.
    table.setWithLanguage(RT_VERSION_TYPE, 1, 1031, "old version information");
    applyResourceOptions(table, options);

    const auto versions = table.ofType(RT_VERSION_TYPE);
    ASSERT_EQ(versions.size(), 1u);
    EXPECT_EQ(versions[0]->name, ResourceId(1));
    EXPECT_EQ(versions[0]->language, 0x0409);
    const std::string& data = versions[0]->data;

    EXPECT_EQ(readU16(data, 0, "test"), data.size());  // the whole resource's length
    EXPECT_EQ(readU16(data, 2, "test"), 52);           // the fixed part's size
    EXPECT_EQ(data.substr(6, 32), utf16Bytes(u"VS_VERSION_INFO") + std::string(2, '\0'));
    // The fixed part at 40 (6 + 32 bytes of key, padded to 4).
    EXPECT_EQ(readU32(data, 40, "test"), 0xFEEF04BDu);
    EXPECT_EQ(readU32(data, 48, "test"), 0x00010002u);  // file version 1.2 ...
    EXPECT_EQ(readU32(data, 52, "test"), 0x00030004u);  // ... .3.4
    EXPECT_EQ(readU32(data, 56, "test"), 0x00020000u);  // product version 2.0
    EXPECT_EQ(readU32(data, 60, "test"), 0u);
    EXPECT_EQ(readU32(data, 76, "test"), 1u);  // an application

    const std::pair<std::u16string, std::u16string> strings[] = {
        {u"ProductName", u"Tools"},
        {u"ProductVersion", u"2.0 beta"},
        {u"CompanyName", u"Example Ltd"},
        {u"FileDescription", u"Tools installer"},
        {u"LegalCopyright", u"\u00a9 2024 Example"},
        {u"FileVersion", u"1.2.3.4"},
    };
    for (const auto& [key, value] : strings)
        EXPECT_EQ(versionString(data, key), value) << utf8FromUtf16(key);
    EXPECT_NE(data.find(utf16Bytes(u"040904B0")), std::string::npos);
    // Translation: US English, Unicode, after its key (22 bytes and the terminator, padded).
    const size_t translation = data.find(utf16Bytes(u"Translation"));
    ASSERT_NE(translation, std::string::npos);
    EXPECT_EQ(data.substr(translation + 26, 4), std::string("\x09\x04\xb0\x04", 4));
}

TEST(ResourceOptions, VersionStringsGivenAloneOnly) {
    VersionOptions version;
    version.company = "Example Ltd";
    const std::string data = versionInfoResource(version);
    EXPECT_EQ(versionString(data, u"CompanyName"), u"Example Ltd");
    EXPECT_FALSE(versionString(data, u"ProductName"));
    EXPECT_FALSE(versionString(data, u"FileVersion"));
    EXPECT_EQ(readU32(data, 48, "test"), 0u);
}

TEST(ResourceOptions, AdminChangesTheExecutionLevelOnly) {
    ResourceTable table = stubResources();
    const std::string original = table.find(RT_MANIFEST_TYPE, 1)->data;
    ASSERT_NE(original.find("level=\"asInvoker\""), std::string::npos);
    BuildOptions options;
    applyResourceOptions(table, options);
    EXPECT_EQ(table.find(RT_MANIFEST_TYPE, 1)->data, original) << "changed without --admin";

    options.admin = true;
    applyResourceOptions(table, options);
    std::string expected = original;
    expected.replace(expected.find("asInvoker"), 9, "requireAdministrator");
    EXPECT_EQ(table.find(RT_MANIFEST_TYPE, 1)->data, expected);
}

TEST(Manifest, LevelAttributeForms) {
    const struct {
        const char* manifest;
        const char* changed;  // null: refused
    } cases[] = {
        {"<requestedExecutionLevel level=\"asInvoker\" uiAccess=\"false\"/>",
         "<requestedExecutionLevel level=\"requireAdministrator\" uiAccess=\"false\"/>"},
        {"<requestedExecutionLevel uiAccess='false' level = 'asInvoker'/>",
         "<requestedExecutionLevel uiAccess='false' level = 'requireAdministrator'/>"},
        {"<requestedExecutionLevel\n  level=\"highestAvailable\"></requestedExecutionLevel>",
         "<requestedExecutionLevel\n  level=\"requireAdministrator\"></requestedExecutionLevel>"},
        {"<requestedExecutionLevel uiAccess=\"false\"/> level=\"x\"",
         nullptr},  // outside the element
        {"<requestedExecutionLevel xlevel=\"asInvoker\"/>", nullptr},
        {"<requestedPrivileges/>", nullptr},
    };
    for (const auto& c : cases) {
        if (c.changed == nullptr) {
            EXPECT_THROW(withExecutionLevel(c.manifest, "requireAdministrator"), FormatError)
                << c.manifest;
        } else {
            EXPECT_EQ(withExecutionLevel(c.manifest, "requireAdministrator"), c.changed);
            EXPECT_EQ(executionLevel(c.changed), "requireAdministrator");
        }
    }
}

}  // namespace
}  // namespace builder
