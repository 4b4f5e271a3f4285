// The item records: what reset clears and what it keeps, and that a whole record set through
// its holder brings its change marks along.

#include <cstdint>
#include <string>

#include <gtest/gtest.h>

#include "engine/archive_info.h"
#include "engine/file_item.h"
#include "engine/folder_item.h"
#include "values/value.h"

namespace {

using engine5::ArchiveInfo;
using engine5::FileItem;
using engine5::FolderItem;

// "????" as four characters, first in the most significant byte.
constexpr std::uint32_t UNKNOWN_TYPE_CODE = 0x3F3F3F3F;

// The first three checks cover the fields reset() never touches: startOffset and formatCode get
// their 0 from the constructor's initialiser list, and path starts out empty by itself.
TEST(ArchiveInfo, ResetClearsTheTotalsAndKeepsWhereTheArchiveIs) {
    ArchiveInfo info;
    EXPECT_EQ(info.path.read(), "");
    EXPECT_EQ(info.startOffset.read(), 0u);
    EXPECT_EQ(info.formatCode.read(), 0);

    // Every field gets a value other than its initial one, so a field that reset() wrongly keeps
    // or wrongly clears shows up below.
    info.path.set("C:\\setup.exe");
    info.startOffset.set(12345);
    info.formatCode.set(5);
    info.itemCount.set(3);
    info.rootName.set("docs");
    info.totalCompressed.set(17);
    info.totalUncompressed.set(30);
    info.reset();

    EXPECT_EQ(info.path.read(), "C:\\setup.exe");
    EXPECT_EQ(info.startOffset.read(), 12345u);
    EXPECT_EQ(info.formatCode.read(), 5);
    EXPECT_EQ(info.itemCount.read(), 0u);
    EXPECT_EQ(info.rootName.read(), "");
    EXPECT_EQ(info.totalCompressed.read(), 0u);
    EXPECT_EQ(info.totalUncompressed.read(), 0u);
}

// Shared by the constructed and the reset stage, so both are held to the same state. Values and
// marks are checked apart, since a field can hold its initial value and still be marked as
// changed.
void expectResetFile(const FileItem& item) {
    EXPECT_EQ(item.name.read(), "");
    EXPECT_EQ(item.unicodeName.read(), L"");
    EXPECT_EQ(item.compressedSize.read(), 0u);
    EXPECT_EQ(item.uncompressedSize.read(), 0u);
    EXPECT_EQ(item.fileType.read().code(), UNKNOWN_TYPE_CODE);
    EXPECT_EQ(item.fileCreator.read().code(), UNKNOWN_TYPE_CODE);
    EXPECT_FALSE(item.unicodeName.changed().read());
    EXPECT_FALSE(item.compressedSize.changed().read());
    EXPECT_FALSE(item.uncompressedSize.changed().read());
    EXPECT_FALSE(item.fileType.changed().read());
    EXPECT_FALSE(item.fileCreator.changed().read());
}

TEST(FileItem, ResetClearsValuesAndChangeMarks) {
    FileItem item;
    {
        SCOPED_TRACE("constructed");
        expectResetFile(item);
    }
    item.name.set("C:\\out\\a.txt");
    item.unicodeName.set(L"a.txt");
    item.compressedSize.set(10);
    item.uncompressedSize.set(20);
    item.fileType.set(format::data::OSType("TEXT"));
    (void)item.fileCreator.readForChange();
    // fileCreator was only opened for change and given no new value, so for that field the check
    // of its mark matters more than the check of its value.
    item.reset();
    {
        SCOPED_TRACE("reset");
        expectResetFile(item);
    }
}

TEST(FolderItem, ResetClearsNameAndMark) {
    FolderItem item;
    item.name.set("docs");
    item.unicodeName.set(L"docs");
    item.reset();
    EXPECT_EQ(item.name.read(), "");
    EXPECT_EQ(item.unicodeName.read(), L"");
    EXPECT_FALSE(item.unicodeName.changed().read());
}

// A handler that replaces the record wholesale hands over its values and marks.
TEST(FileItem, SettingTheRecordCopiesValuesAndMarks) {
    engine5::Value<FileItem> current;
    FileItem replacement;
    replacement.name.set("C:\\elsewhere\\b.txt");
    // Only name and uncompressedSize are set. compressedSize stays untouched as the counterpart:
    // its mark must still be false after the copy, which shows that marks travel field by field
    // and that setting the whole record does not mark every field inside it.
    replacement.uncompressedSize.set(99);
    current.set(replacement);
    EXPECT_EQ(current.read().name.read(), "C:\\elsewhere\\b.txt");
    EXPECT_EQ(current.read().uncompressedSize.read(), 99u);
    EXPECT_TRUE(current.read().uncompressedSize.changed().read());
    EXPECT_FALSE(current.read().compressedSize.changed().read());
}

}  // namespace
