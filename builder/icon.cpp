// An .ico file is a 6-byte header and one 16-byte directory entry per image, each pointing at
// its image by file offset. In an executable each image is an RT_ICON resource of its own and
// the directory becomes an RT_GROUP_ICON resource whose 14-byte entries name the image's
// resource number instead of its offset.
#include "builder/icon.h"

#include <vector>

#include "builder/bytes.h"

namespace builder {

namespace {

const char* const ICON_FILE = "icon file";
constexpr std::uint32_t ICO_HEADER_SIZE = 6;
constexpr std::uint32_t ICO_ENTRY_SIZE = 16;
constexpr std::uint16_t ICON_TYPE = 1;

struct IconImage {
    std::string entryHead;  // width, height, colours, reserved, planes, bit count: 8 bytes
    std::string data;
};

std::vector<IconImage> readIcoFile(const std::string& file) {
    if (readU16(file, 0, ICON_FILE) != 0 || readU16(file, 2, ICON_FILE) != ICON_TYPE)
        throw FormatError("not an icon file");
    std::uint16_t count = readU16(file, 4, ICON_FILE);
    if (count == 0) throw FormatError("icon file holds no image");
    std::vector<IconImage> images;
    for (std::uint16_t i = 0; i < count; ++i) {
        std::uint32_t entry = ICO_HEADER_SIZE + i * ICO_ENTRY_SIZE;
        requireRange(file, entry, ICO_ENTRY_SIZE, ICON_FILE);
        std::uint32_t size = readU32(file, entry + 8, ICON_FILE);
        std::uint32_t offset = readU32(file, entry + 12, ICON_FILE);
        requireRange(file, offset, size, ICON_FILE);
        images.push_back({file.substr(entry, 8), file.substr(offset, size)});
    }
    return images;
}

}  // namespace

void replaceIcons(ResourceTable& table, const std::string& icoFile) {
    std::vector<IconImage> images = readIcoFile(icoFile);

    std::vector<ResourceId> groups;
    std::uint16_t language = DEFAULT_LANGUAGE;
    for (const Resource* group : table.ofType(RT_GROUP_ICON_TYPE)) {
        if (groups.empty()) language = group->language;
        if (groups.empty() || groups.back() != group->name) groups.push_back(group->name);
    }
    if (groups.empty()) groups.push_back("ICON");
    table.removeType(RT_ICON_TYPE);

    stream::MemoryOutput directory;
    stream::LittleEndianOutput out(directory);
    out.write16(0);
    out.write16(ICON_TYPE);
    out.write16(static_cast<std::uint16_t>(images.size()));
    for (size_t i = 0; i < images.size(); ++i) {
        std::uint16_t number = static_cast<std::uint16_t>(i + 1);
        table.setWithLanguage(RT_ICON_TYPE, number, language, images[i].data);
        writeBytes(out, images[i].entryHead);
        out.write32(static_cast<std::uint32_t>(images[i].data.size()));
        out.write16(number);
    }
    for (const ResourceId& group : groups) table.set(RT_GROUP_ICON_TYPE, group, directory.bytes());
}

}  // namespace builder
