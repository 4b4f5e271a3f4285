// Dialog templates: the stub's own three (as the resource compiler makes them from the
// stub's resource script) and a classic DIALOG read and written back byte for byte, the texts
// and geometry read back, the wrapping estimate on hand-counted cases, and a long question
// that makes the dialog grow.
#include "builder/dialog_template.h"

#include <gtest/gtest.h>

#include "builder/bytes.h"
#include "builder/pe_image.h"
#include "builder/wide_text.h"
#include "tests/support/test_support.h"

namespace builder {
namespace {

const char QUESTION[] =
    "This is a self-extracting Zip archive. Do you wish to continue and extract files?";

std::string dialogOf(const char* file, const char* name) {
    ResourceTable table = PeImage(testsupport::readFile(file)).resources();
    const Resource* dialog = table.find(RT_DIALOG_TYPE, name);
    if (dialog == nullptr) throw std::runtime_error(std::string("no dialog ") + name);
    return dialog->data;
}

std::string text(const std::u16string& wide) {
    return utf8FromUtf16(wide);
}

TEST(DialogTemplate, TheStubsTemplatesReadAndComeBackByteForByte) {
    const struct {
        const char* name;
        std::int16_t cx, cy;
        std::vector<std::pair<std::uint32_t, std::string>> items;  // id and text, in template order
    } cases[] = {
        {"CONFIRMATION", 287, 41, {{1, "OK"}, {2, "Cancel"}, {0xFFFFFFFF, QUESTION}}},
        {"DESTINATION",
         287,
         55,
         {{1, "OK"}, {2, "Cancel"}, {1018, "Extract to:"}, {1007, ""}, {1008, "&Browse"}}},
        {"PROGRESS",
         287,
         50,
         {{2, "Cancel"},
          {1021, "zipsfx self-extractor - MIT License, no warranty"},
          {1010, ""},
          {1020, ""},
          {1019, "Extracting:"}}},
        {"LICENSE", 287, 170, {{1040, ""}, {1, "I agree"}, {2, "Cancel"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string bytes = dialogOf(ZIPSFX_STUB_RESOURCES, c.name);
        const DialogTemplate dialog = DialogTemplate::parse(bytes);
        EXPECT_TRUE(dialog.extended);
        EXPECT_EQ(text(dialog.title), "Self-Extracting archive");
        EXPECT_EQ(text(dialog.typeface), "MS Sans Serif");
        EXPECT_EQ(dialog.pointSize, 8);
        EXPECT_EQ(dialog.cx, c.cx);
        EXPECT_EQ(dialog.cy, c.cy);
        ASSERT_EQ(dialog.items.size(), c.items.size());
        for (size_t i = 0; i < c.items.size(); ++i) {
            EXPECT_EQ(dialog.items[i].id, c.items[i].first) << i;
            EXPECT_EQ(dialog.items[i].title.isText() ? text(dialog.items[i].title.text) : "",
                      c.items[i].second)
                << i;
        }
        EXPECT_EQ(dialog.build(), bytes);
    }
}

TEST(DialogTemplate, AClassicDialogComesBackByteForByte) {
    const std::string bytes = dialogOf(ZIPSFX_PE_FIXTURE, "CONFIRMATION");
    DialogTemplate dialog = DialogTemplate::parse(bytes);
    EXPECT_FALSE(dialog.extended);
    EXPECT_EQ(text(dialog.title), "Fixture");
    ASSERT_EQ(dialog.items.size(), 1u);
    EXPECT_EQ(dialog.items[0].id, 1u);
    EXPECT_EQ(text(dialog.items[0].title.text), "OK");
    EXPECT_EQ(dialog.build(), bytes);

    dialog.title = u"Nouveau titre \u00e9";
    const DialogTemplate again = DialogTemplate::parse(dialog.build());
    EXPECT_EQ(text(again.title), "Nouveau titre \xc3\xa9");
    EXPECT_EQ(text(again.items[0].title.text), "OK");
    EXPECT_EQ(again.items[0].x, dialog.items[0].x);
}

TEST(DialogTemplate, EveryTruncationIsAClearError) {
    const std::string bytes = dialogOf(ZIPSFX_STUB_RESOURCES, "DESTINATION");
    for (size_t length = 0; length < bytes.size(); ++length) {
        // The last item's creation data count is its last field: shorter must fail.
        EXPECT_THROW(DialogTemplate::parse(bytes.substr(0, length)), FormatError) << length;
    }
}

TEST(DialogTemplate, LineEstimates) {
    // Widths by hand: 'a' 4, 'M' 7, 'i' 2, space 2.
    const struct {
        const char16_t* text;
        unsigned width;
        unsigned lines;
    } cases[] = {
        {u"", 20, 1},
        {u"aaaa", 16, 1},       // 16: fits exactly
        {u"aaaa aaaa", 34, 1},  // 16 + 2 + 16
        {u"aaaa aaaa", 33, 2},
        {u"aaaa\r\naaaa", 100, 2},    // a line break of its own
        {u"aaaa\n\naaaa", 100, 3},    // an empty line between
        {u"aaaaaaaaaaaa", 20, 3},     // 48 units broken into 20 + 20 + 8
        {u"ii aaaaaaaaaaaa", 20, 4},  // the long word starts on a line of its own
        {u"MMMM", 27, 2},             // 28
        {u"aaaa    aaaa", 34, 1},     // spaces between words count once
    };
    for (const auto& c : cases)
        EXPECT_EQ(estimatedLineCount(c.text, c.width), c.lines)
            << text(c.text) << " in " << c.width;
    // The stub's own question fits its one line of 275 units, as it does on screen.
    EXPECT_LE(estimatedTextWidth(utf16FromUtf8(QUESTION)), 275u);
}

class Question : public testing::Test {
protected:
    DialogTemplate confirmation =
        DialogTemplate::parse(dialogOf(ZIPSFX_STUB_RESOURCES, "CONFIRMATION"));
};

TEST_F(Question, AShortQuestionKeepsTheLayout) {
    const DialogTemplate before = confirmation;
    replaceQuestion(confirmation, u"Install the tools?");
    const DialogTemplate after = DialogTemplate::parse(confirmation.build());
    EXPECT_EQ(text(after.items[2].title.text), "Install the tools?");
    EXPECT_EQ(after.cy, before.cy);
    for (size_t i = 0; i < after.items.size(); ++i) {
        EXPECT_EQ(after.items[i].y, before.items[i].y);
        EXPECT_EQ(after.items[i].cy, before.items[i].cy);
    }
}

TEST_F(Question, ALongQuestionGrowsTheTextTheButtonsAndTheDialog) {
    // 40 words of "abcdefg" (4 * 7 = 28 units, 30 with the space): 9 words on a line of 275,
    // so 5 lines: 40 units instead of 10, 30 more.
    std::u16string question;
    for (int i = 0; i < 40; ++i) question += i == 0 ? u"abcdefg" : u" abcdefg";
    replaceQuestion(confirmation, question);
    const DialogTemplate after = DialogTemplate::parse(confirmation.build());
    const DialogItem& ok = after.items[0];
    const DialogItem& cancel = after.items[1];
    const DialogItem& text = after.items[2];
    EXPECT_EQ(text.title.text, question);
    EXPECT_EQ(text.y, 5);
    EXPECT_EQ(text.cy, 40);
    EXPECT_EQ(ok.y, 20 + 30);
    EXPECT_EQ(cancel.y, 20 + 30);
    EXPECT_EQ(ok.x, 90);  // across stays where it was
    EXPECT_EQ(after.cy, 41 + 30);
    EXPECT_EQ(after.cx, 287);
}

TEST_F(Question, RefusedQuestions) {
    EXPECT_THROW(replaceQuestion(confirmation, std::u16string(2000, u'M')), FormatError);
    DialogTemplate buttonsOnly = DialogTemplate::parse(dialogOf(ZIPSFX_PE_FIXTURE, "CONFIRMATION"));
    EXPECT_THROW(replaceQuestion(buttonsOnly, u"a question"), FormatError);
}

}  // namespace
}  // namespace builder
