// The resource editor on a real PE32 file made by the cross tool chain: what it reads, what it
// writes back, and whether other tools still read the result.
#include "builder/pe_image.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <memory>
#include <utility>
#include <vector>

#include "builder/bytes.h"
#include "builder/icon.h"
#include "tests/support/test_support.h"

namespace builder {
namespace {

std::string fixture() {
    return testsupport::readFile(ZIPSFX_PE_FIXTURE);
}

std::string commandOutput(const std::string& command) {
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
    std::string output;
    char buffer[4096];
    size_t got;
    while (pipe && (got = fread(buffer, 1, sizeof buffer, pipe.get())) > 0)
        output.append(buffer, got);
    return output;
}

bool haveTool(const char* tool) {
    return std::system((std::string("command -v ") + tool + " >/dev/null 2>&1").c_str()) == 0;
}

std::uint16_t sectionCount(const std::string& file) {
    return readU16(file, readU32(file, 0x3C, "test") + 6, "test");
}

TEST(ResourceEditor, ReadsTheResourcesTheCompilerWrote) {
    ResourceTable table = PeImage(fixture()).resources();
    const Resource* keep = table.find(RT_RCDATA_TYPE, "KEEP");
    ASSERT_NE(keep, nullptr);
    EXPECT_EQ(keep->data, std::string("unchanged\0", 10));
    EXPECT_EQ(keep->language, 1033);
    ASSERT_NE(table.find(RT_DIALOG_TYPE, "CONFIRMATION"), nullptr);
    EXPECT_EQ(table.find(RT_RCDATA_TYPE, "MISSING"), nullptr);
}

TEST(ResourceEditor, EditsAreReadBackAndUntouchedResourcesStayByteIdentical) {
    PeImage original(fixture());
    ResourceTable table = original.resources();
    table.set(RT_RCDATA_TYPE, "RUN", std::string("setup.exe /s\0", 13));
    table.set(RT_RCDATA_TYPE, "DESTINATION", std::string("\x03", 1));
    EXPECT_TRUE(table.remove(RT_DIALOG_TYPE, "CONFIRMATION"));
    EXPECT_FALSE(table.remove(RT_DIALOG_TYPE, "CONFIRMATION"));

    PeImage edited(original.bytes());
    edited.setResources(table);
    ResourceTable reread = PeImage(edited.bytes()).resources();
    EXPECT_EQ(reread.find(RT_RCDATA_TYPE, "RUN")->data, std::string("setup.exe /s\0", 13));
    EXPECT_EQ(reread.find(RT_RCDATA_TYPE, "DESTINATION")->data, "\x03");
    EXPECT_EQ(reread.find(RT_RCDATA_TYPE, "DESTINATION")->language, 1033);
    EXPECT_EQ(reread.find(RT_DIALOG_TYPE, "CONFIRMATION"), nullptr);
    EXPECT_EQ(reread.find(RT_RCDATA_TYPE, "KEEP")->data,
              original.resources().find(RT_RCDATA_TYPE, "KEEP")->data);
}

TEST(ResourceEditor, SecondEditRewritesTheNewLastSectionInPlace) {
    PeImage image(fixture());
    std::uint16_t before = sectionCount(image.bytes());
    for (const char* run : {"first.exe", "second.exe"}) {
        ResourceTable table = image.resources();
        table.set(RT_RCDATA_TYPE, "RUN", run);
        image.setResources(table);
    }
    // The linker puts relocations after the resources: the first edit adds a last section,
    // the second reuses it.
    EXPECT_EQ(sectionCount(image.bytes()), before + 1);
    EXPECT_EQ(image.resources().find(RT_RCDATA_TYPE, "RUN")->data, "second.exe");
}

TEST(ResourceEditor, WhatFollowsTheImageIsDropped) {
    std::string original = fixture();
    EXPECT_EQ(PeImage(original + "appended archive bytes").bytes(), PeImage(original).bytes());
}

TEST(ResourceEditor, RefusesFilesThatAreNotPe32) {
    const struct {
        const char* description;
        std::string file;
    } cases[] = {
        {"empty", ""},
        {"text", "hello, this is not an executable at all, just text"},
        {"MZ without PE", std::string("MZ") + std::string(0x40, '\0')},
        {"truncated after the PE signature", fixture().substr(0, 0x90)},
    };
    for (const auto& c : cases) EXPECT_THROW(PeImage{c.file}, FormatError) << c.description;
}

// A stub whose optional header lies about its layout is refused with a message, before the
// builder sizes anything by it: a huge alignment once grew the output to gigabytes, an
// alignment of 0xFFFFFFFF wrapped and left the resources unreachable, and a directory count
// near 2^32 wrapped the header check.
TEST(ResourceEditor, RefusesCraftedOptionalHeaders) {
    const std::string original = fixture();
    const std::uint32_t optional = readU32(original, 0x3C, "test") + 24;
    constexpr std::uint32_t SECTION_ALIGNMENT = 32, FILE_ALIGNMENT = 36, SIZE_OF_HEADERS = 60,
                            DIRECTORY_COUNT = 92;
    const struct {
        const char* description;
        std::uint32_t field;
        std::uint32_t value;
        const char* reason;  // part of the message
    } cases[] = {
        {"file alignment far beyond 64 KiB", FILE_ALIGNMENT, 0xEB020000u, "file alignment"},
        {"file alignment 0", FILE_ALIGNMENT, 0, "file alignment"},
        {"file alignment below 512", FILE_ALIGNMENT, 256, "file alignment"},
        {"file alignment not a power of two", FILE_ALIGNMENT, 0x600, "file alignment"},
        {"file alignment of 128 KiB", FILE_ALIGNMENT, 0x20000, "file alignment"},
        {"section alignment 0xFFFFFFFF", SECTION_ALIGNMENT, 0xFFFFFFFFu, "section alignment"},
        {"section alignment below the file's", SECTION_ALIGNMENT, 256, "section alignment"},
        {"section alignment not a power of two", SECTION_ALIGNMENT, 0x3000, "section alignment"},
        // Aligned up from the last section, the new one would lie beyond 4 GiB.
        {"section alignment of 2 GiB", SECTION_ALIGNMENT, 0x80000000u, "beyond 4 GiB"},
        {"directory count 0xFFFFFFFF", DIRECTORY_COUNT, 0xFFFFFFFFu, "data directories"},
        {"directory count whose size wraps to 0", DIRECTORY_COUNT, 0x20000000u, "data directories"},
        {"headers beyond the file", SIZE_OF_HEADERS, 0x7FFFFFFFu, "headers of"},
        {"headers shorter than the section table", SIZE_OF_HEADERS, 0x40, "headers of"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.description);
        std::string file = original;
        putU32(file, optional + c.field, c.value);
        try {
            PeImage image(file);
            ResourceTable table = image.resources();
            table.set(RT_RCDATA_TYPE, "RUN", "setup.exe");
            image.setResources(table);
            ADD_FAILURE() << "accepted; the image is now " << image.bytes().size() << " bytes";
        } catch (const FormatError& error) {
            EXPECT_NE(std::string(error.what()).find(c.reason), std::string::npos) << error.what();
        }
    }
    // The fixture itself, with its alignments at the ends of the ranges, is edited.
    std::string widest = original;
    putU32(widest, optional + FILE_ALIGNMENT, 0x10000);
    putU32(widest, optional + SECTION_ALIGNMENT, 0x10000);
    PeImage image(widest);
    ResourceTable table = image.resources();
    table.set(RT_RCDATA_TYPE, "RUN", "setup.exe");
    image.setResources(table);
    EXPECT_EQ(PeImage(image.bytes()).resources().find(RT_RCDATA_TYPE, "RUN")->data, "setup.exe");
    EXPECT_EQ(image.bytes().size() % 0x10000, 0u);
}

// A small PE32 image with the given section headers: headers of 0x400 bytes, alignments 0x200
// and 0x1000, the resource directory at resourceRva, `data` placed at dataOffset and zeros
// elsewhere.
struct CraftedSection {
    std::uint32_t virtualAddress, virtualSize, rawOffset, rawSize;
};

std::string craftedStub(const std::vector<CraftedSection>& sections, std::uint32_t resourceRva,
                        std::uint32_t dataOffset = 0, const std::string& data = "") {
    constexpr std::uint32_t PE = 0x40, OPTIONAL = PE + 24, TABLE = OPTIONAL + 224;
    std::uint32_t end = 0x400;
    for (const CraftedSection& s : sections)
        if (s.rawSize) end = std::max(end, s.rawOffset + s.rawSize);
    end = std::max(end, dataOffset + static_cast<std::uint32_t>(data.size()));
    std::string file(end, '\0');
    file.replace(0, 2, "MZ");
    putU32(file, 0x3C, PE);
    file.replace(PE, 4, std::string("PE\0\0", 4));
    putU16(file, PE + 4, 0x014C);
    putU16(file, PE + 6, static_cast<std::uint16_t>(sections.size()));
    putU16(file, PE + 20, 224);
    putU16(file, OPTIONAL, 0x010B);
    putU32(file, OPTIONAL + 32, 0x1000);
    putU32(file, OPTIONAL + 36, 0x200);
    putU32(file, OPTIONAL + 60, 0x400);
    putU32(file, OPTIONAL + 92, 16);
    putU32(file, OPTIONAL + 96 + 2 * 8, resourceRva);
    for (size_t i = 0; i < sections.size(); ++i) {
        const std::uint32_t header = TABLE + static_cast<std::uint32_t>(i) * 40;
        file.replace(header, 5, ".sect");
        putU32(file, header + 8, sections[i].virtualSize);
        putU32(file, header + 12, sections[i].virtualAddress);
        putU32(file, header + 16, sections[i].rawSize);
        putU32(file, header + 20, sections[i].rawOffset);
    }
    file.replace(dataOffset, data.size(), data);
    return file;
}

// A file's sections as [address, end of their addresses), and its resource directory.
struct Layout {
    std::vector<std::pair<std::uint64_t, std::uint64_t>> sections;
    std::uint32_t resourceRva;
};

Layout layoutOf(const std::string& file) {
    const std::uint32_t pe = readU32(file, 0x3C, "test");
    const std::uint32_t optional = pe + 24;
    const std::uint32_t table = optional + readU16(file, pe + 20, "test");
    Layout layout{{}, readU32(file, optional + 96 + 2 * 8, "test")};
    for (std::uint32_t i = 0; i < sectionCount(file); ++i) {
        const std::uint32_t header = table + i * 40;
        const std::uint64_t address = readU32(file, header + 12, "test");
        layout.sections.emplace_back(address,
                                     address + std::max(readU32(file, header + 8, "test"),
                                                        readU32(file, header + 16, "test")));
    }
    return layout;
}

// Stubs whose section layout the editor once mishandled (the fuzzer inputs found by
// fuzz/pe_resources_fuzzer.cpp): each is either refused with the reason, or edited so that
// the resources read back as written, from the last section, which no other one overlaps and
// which is not at address 0 (that reads as "no resources"). A resource section rewritten in
// place overwrote the headers or sections that shared its data, or kept address 0; a new
// section went after the section that starts last, which lies inside another that reaches
// further, or at address 0 after zero-size sections there; and the output was refused when
// read again for the offset of a section without data, past the end once what follows the
// image was dropped.
TEST(ResourceEditor, PlacesResourcesClearOfOtherSectionsOrRefuses) {
    const std::string regressions = ZIPSFX_PE_REGRESSIONS;
    ResourceTable tree;
    tree.set(RT_RCDATA_TYPE, "KEEP", "kept");
    const std::string treeAt0x10 = tree.build(0x10);
    const std::string treeAt0x2000 = tree.build(0x2000);
    const struct {
        const char* description;
        std::string file;
        const char* refusal;  // part of the message; null: edited and read back
    } cases[] = {
        {"resource section whose data starts at offset 0, over the headers (fuzzer input)",
         testsupport::readFile(regressions + "/out-of-range-escapes-set-resources"),
         "data overlaps the executable headers"},
        {"zero-size sections at address 0 (fuzzer input)",
         testsupport::readFile(regressions + "/output-reads-back-other-resources"), nullptr},
        {"a section at 0 reaching past the last-starting one (fuzzer input)",
         testsupport::readFile(regressions + "/output-resources-outside-their-section"), nullptr},
        {"zero-size sections at address 0", craftedStub({{0, 0, 0, 0}, {0, 0, 0, 0}}, 0), nullptr},
        {"a section reaching past the last-starting one",
         craftedStub({{0x1000, 0x10000, 0x400, 0x200}, {0x2000, 0x1000, 0x600, 0x200}}, 0),
         nullptr},
        {"a section without data whose offset is past the image (fuzzer input)",
         testsupport::readFile(regressions + "/output-not-read-again-zero-size-section-offset"),
         nullptr},
        {"a section without data whose offset is past the image",
         craftedStub({{0x1000, 0x1000, 0x2000, 0}}, 0, 0x2000, "overlay"), nullptr},
        {"last resource section at address 0",
         craftedStub({{0, 0x1000, 0x400, 0x200}}, 0x10, 0x410, treeAt0x10),
         "address overlaps the executable headers"},
        {"last resource section inside another section's addresses",
         craftedStub({{0x2000, 0x1000, 0x600, 0x200}, {0x1000, 0x2000, 0x400, 0x200}}, 0x2000,
                     0x600, treeAt0x2000),
         "addresses overlap another section"},
        {"last resource section whose data another section's overlaps",
         craftedStub({{0x2000, 0x1000, 0x600, 0x200}, {0x1000, 0x1000, 0x400, 0x400}}, 0x2000,
                     0x600, treeAt0x2000),
         "data overlaps another section"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.description);
        try {
            PeImage image(c.file);
            ResourceTable table = image.resources();
            table.set(RT_RCDATA_TYPE, "RUN", "setup.exe");
            image.setResources(table);
            if (c.refusal) {
                ADD_FAILURE() << "accepted";
                continue;
            }
            const ResourceTable reread = PeImage(image.bytes()).resources();
            EXPECT_EQ(reread.resources().size(), table.resources().size());
            const Resource* run = reread.find(RT_RCDATA_TYPE, "RUN");
            EXPECT_EQ(run ? run->data : "(none)", "setup.exe");
            const Layout layout = layoutOf(image.bytes());
            EXPECT_GE(layout.resourceRva, 0x1000u);
            EXPECT_EQ(layout.sections.back().first, layout.resourceRva);
            for (size_t i = 0; i + 1 < layout.sections.size(); ++i)
                EXPECT_LE(layout.sections[i].second, layout.resourceRva) << "section " << i;
        } catch (const FormatError& error) {
            if (c.refusal)
                EXPECT_NE(std::string(error.what()).find(c.refusal), std::string::npos)
                    << error.what();
            else
                ADD_FAILURE() << "refused: " << error.what();
        } catch (const std::exception& error) {
            ADD_FAILURE() << "not a FormatError: " << error.what();
        }
    }
}

TEST(ResourceEditor, IconsReplaceEveryGroupAndItsImages) {
    PeImage image(fixture());
    ResourceTable table = image.resources();
    std::string ico = testsupport::readFile(ZIPSFX_TEST_ICON);
    replaceIcons(table, ico);
    image.setResources(table);
    ResourceTable reread = image.resources();
    // blue.ico holds a 16x16 and a 32x32 image.
    ASSERT_EQ(reread.ofType(RT_ICON_TYPE).size(), 2u);
    const Resource* group = reread.ofType(RT_GROUP_ICON_TYPE).at(0);
    EXPECT_EQ(group->data.size(), 6u + 2 * 14);
    EXPECT_EQ(readU16(group->data, 4, "test"), 2);
    // The group's entries name the image resources 1 and 2 by number.
    EXPECT_EQ(readU16(group->data, 6 + 12, "test"), 1);
    EXPECT_EQ(readU16(group->data, 6 + 14 + 12, "test"), 2);
    EXPECT_THROW(replaceIcons(table, "not an icon"), FormatError);
}

TEST(ResourceEditor, ChecksumOfAHandSummedFile) {
    // "MZ" (0x5A4D) + e_lfanew 0x0040 + "PE" (0x4550) = 0x9FDD; the two 0xFFFF words vanish in
    // the end-around carry; plus the length 0xA0 gives 0xA07D.
    std::string file(0xA0, '\0');
    file[0] = 'M', file[1] = 'Z', file[0x3C] = 0x40;
    file.replace(0x40, 4, std::string("PE\0\0", 4));
    file.replace(0x50, 4, std::string("\xFF\xFF\xFF\xFF", 4));
    file.replace(0x98, 4, "junk");  // the old checksum does not count
    PeImage::updateChecksum(file);
    EXPECT_EQ(readU32(file, 0x98, "test"), 0xA07Du);
}

// The checksum of a file written in pieces, out of order and with pieces replaced, is the one
// of the whole file; expected values summed by hand.
TEST(ResourceEditor, ChecksumOfAFileWrittenInPieces) {
    {
        // One byte at an odd position is a high byte: 0x0100, plus the length 3.
        PeChecksum checksum;
        checksum.add(1, "\x01", 1);
        EXPECT_EQ(checksum.value(3), 0x0103u);
    }
    {
        // Words of 0xFFFF stay 0xFFFF under the end-around carry: 0xFFFF + 6.
        PeChecksum checksum;
        checksum.add(4, "\xFF\xFF", 2);
        checksum.add(0, "\xFF\xFF\xFF\xFF", 4);
        EXPECT_EQ(checksum.value(6), 0x10005u);
    }
    {
        // "ab" then "cd" at 2, then "cd" replaced by "xy": 0x6261 + 0x7978 = 0xDBD9, plus 4.
        PeChecksum checksum;
        checksum.add(0, "ab", 2);
        const std::uint64_t afterFirst = checksum.total();
        checksum.add(2, "cd", 2);
        checksum.remove(2, "cd", 2);
        checksum.add(2, "xy", 2);
        EXPECT_EQ(checksum.value(4), 0xDBDDu);
        // Going back to a saved total drops what was added after it: 0x6261 + 2.
        checksum.setTotal(afterFirst);
        EXPECT_EQ(checksum.value(2), 0x6263u);
    }
    {
        // Nothing but zeros sums to zero, and carries past 16 bits fold back:
        // 0x8000 + 0x8000 = 0x10000 -> 0x0001, plus the length 4.
        PeChecksum zeros;
        zeros.add(0, std::string(8, '\0').data(), 8);
        EXPECT_EQ(zeros.value(8), 8u);
        PeChecksum carried;
        carried.add(0, "\x00\x80\x00\x80", 4);
        EXPECT_EQ(carried.value(4), 0x0005u);
    }
    {
        // 5,000 bytes of 0xFF from position 1: 0xFF00, 2,499 words 0xFFFF and 0x00FF, which
        // is 2,500 times 0xFFFF and so folds to 0xFFFF; plus the length 5,001.
        PeChecksum ones;
        const std::string bytes(5000, '\xFF');
        ones.add(1, bytes.data(), bytes.size());
        EXPECT_EQ(ones.value(5001), 0xFFFFu + 5001);
    }
}

TEST(ResourceEditor, OtherToolsReadTheEditedFile) {
    if (!haveTool("wrestool") || !haveTool("i686-w64-mingw32-objdump"))
        GTEST_SKIP() << "wrestool or the mingw objdump is not installed";
    PeImage image(fixture());
    ResourceTable table = image.resources();
    table.set(RT_RCDATA_TYPE, "DESTINATION",
              std::string("\x04") + "C:\\Program Files\\x" + std::string(1, '\0'));
    replaceIcons(table, testsupport::readFile(ZIPSFX_TEST_ICON));
    image.setResources(table);
    std::string file = image.bytes();
    PeImage::updateChecksum(file);
    testsupport::TempDir dir;
    testsupport::writeFile(dir.native() / "edited.exe", file);
    std::string exe = (dir.native() / "edited.exe").string();

    std::string listing = commandOutput("wrestool -l '" + exe + "'");
    EXPECT_NE(listing.find("--type=10 --name='DESTINATION' --language=1033"), std::string::npos)
        << listing;
    EXPECT_NE(listing.find("--type=10 --name='KEEP'"), std::string::npos) << listing;
    EXPECT_NE(listing.find("--type=14"), std::string::npos) << listing;
    EXPECT_NE(listing.find("--type=3 --name=2"), std::string::npos) << listing;

    std::string headers = commandOutput("i686-w64-mingw32-objdump -p '" + exe + "' 2>&1");
    EXPECT_NE(headers.find("Resource Directory [.rsrc]"), std::string::npos) << headers;
    char checksum[32];
    std::snprintf(checksum, sizeof checksum, "CheckSum\t\t%08x",
                  readU32(file, readU32(file, 0x3C, "t") + 88, "t"));
    EXPECT_NE(headers.find(checksum), std::string::npos) << headers;
}

}  // namespace
}  // namespace builder
