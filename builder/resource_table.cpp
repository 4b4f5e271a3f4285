// Reading and writing the PE resource tree. Layout written: the root directory, the name
// directories, the language directories, the data entries, the name strings and finally the
// data blobs, each blob on an 8-byte boundary as the resource compiler places them.
#include "builder/resource_table.h"

#include <algorithm>
#include <map>
#include <tuple>

#include "builder/bytes.h"

namespace builder {

namespace {

constexpr std::uint32_t SUBDIRECTORY_FLAG = 0x80000000u;  // entry points at a directory, not data
// The same bit as SUBDIRECTORY_FLAG, but tested in the other half of a directory entry: this one
// in the id field, that one in the target field.
constexpr std::uint32_t NAME_IS_STRING_FLAG = 0x80000000u;
constexpr std::uint32_t DIRECTORY_HEADER_SIZE = 16;
constexpr std::uint32_t DIRECTORY_ENTRY_SIZE = 8;
constexpr std::uint32_t DATA_ENTRY_SIZE = 16;
const char* const TREE = "resource tree";

// Turns an entry's id field into a ResourceId. With the high bit clear the low 16 bits are the
// number; with it set the rest is an offset from the start of the section to a length-prefixed
// UTF-16 string. For 0x80000120 the length is read at 0x120 and the characters from 0x122.
ResourceId readId(const std::string& section, std::uint32_t field) {
    if (!(field & NAME_IS_STRING_FLAG))
        return ResourceId(static_cast<std::uint16_t>(field & 0xFFFF));
    std::uint32_t offset = field & ~NAME_IS_STRING_FLAG;
    std::uint16_t length = readU16(section, offset, TREE);
    requireRange(section, offset + 2, std::uint64_t{length} * 2, TREE);
    std::u16string name;
    for (std::uint16_t i = 0; i < length; ++i)
        name.push_back(readU16(section, offset + 2 + 2u * i, TREE));
    return ResourceId(std::move(name));
}

struct DirectoryEntry {
    ResourceId id;
    std::uint32_t target;
};

std::vector<DirectoryEntry> readDirectory(const std::string& section, std::uint32_t offset) {
    // Named and numbered entries are counted separately but stored as one run. The sum is taken in
    // 32 bits because two 16-bit counts can reach 131070.
    std::uint32_t count =
        std::uint32_t{readU16(section, offset + 12, TREE)} + readU16(section, offset + 14, TREE);
    requireRange(section, offset + DIRECTORY_HEADER_SIZE,
                 std::uint64_t{count} * DIRECTORY_ENTRY_SIZE, TREE);
    std::vector<DirectoryEntry> entries;
    for (std::uint32_t i = 0; i < count; ++i) {
        std::uint32_t at = offset + DIRECTORY_HEADER_SIZE + i * DIRECTORY_ENTRY_SIZE;
        entries.push_back(
            {readId(section, readU32(section, at, TREE)), readU32(section, at + 4, TREE)});
    }
    return entries;
}

// Follows an entry that must lead to a directory (levels one and two) or to data (level three).
std::uint32_t subdirectory(const DirectoryEntry& entry) {
    if (!(entry.target & SUBDIRECTORY_FLAG))
        throw FormatError("resource tree is not three levels deep");
    // What remains is an offset from the start of the section, which readDirectory takes as it is.
    return entry.target & ~SUBDIRECTORY_FLAG;
}

void writeDirectoryHeader(stream::LittleEndianOutput& out, std::uint16_t named,
                          std::uint16_t numbered) {
    out.write32(0);  // characteristics
    out.write32(0);  // time stamp: zero keeps the output reproducible
    out.write32(0);  // major and minor version
    out.write16(named);
    out.write16(numbered);
}

}  // namespace

ResourceId::ResourceId(const char* name) : isNumber_(false) {
    // The cast keeps a byte of 0x80 or above from being sign-extended where char is signed: 0xE9
    // becomes the unit 0x00E9, not 0xFFE9.
    for (const char* c = name; *c; ++c) name_.push_back(static_cast<unsigned char>(*c));
}

std::string ResourceId::text() const {
    if (isNumber_) return std::to_string(number_);
    std::string text;
    // Units outside ASCII become '?', so two different names can give the same text.
    for (char16_t unit : name_) text.push_back(unit < 0x80 ? static_cast<char>(unit) : '?');
    return text;
}

bool ResourceId::operator==(const ResourceId& other) const {
    // The kind is compared first, so the number 14 and the name "14" are different ids.
    return isNumber_ == other.isNumber_ &&
           (isNumber_ ? number_ == other.number_ : name_ == other.name_);
}

bool ResourceId::operator<(const ResourceId& other) const {
    // When the kinds differ, the name is the smaller. build relies on this: its maps then yield
    // named entries ahead of numbered ones, as the two counts in a directory header require.
    if (isNumber_ != other.isNumber_) return !isNumber_;
    return isNumber_ ? number_ < other.number_ : name_ < other.name_;
}

ResourceTable ResourceTable::parse(const std::string& section, std::uint32_t sectionRva) {
    ResourceTable table;
    for (const DirectoryEntry& type : readDirectory(section, 0)) {
        for (const DirectoryEntry& name : readDirectory(section, subdirectory(type))) {
            for (const DirectoryEntry& language : readDirectory(section, subdirectory(name))) {
                if (language.target & SUBDIRECTORY_FLAG)
                    throw FormatError("resource tree is deeper than three levels");
                std::uint32_t entry = language.target;
                // Unlike the offsets in the directories, this is an address in the image, so
                // sectionRva has to come off it: with the section at 0x5000, data at 0x5120 starts
                // at offset 0x120.
                std::uint32_t dataRva = readU32(section, entry, TREE);
                std::uint32_t size = readU32(section, entry + 4, TREE);
                // Tested before the subtraction below, which is unsigned and would wrap to a huge
                // offset.
                if (dataRva < sectionRva)
                    throw FormatError("resource data outside the resource section");
                requireRange(section, dataRva - sectionRva, size, "resource data");
                table.entries_.push_back(
                    {type.id, name.id,
                     language.id.isNumber() ? language.id.number() : std::uint16_t{0},
                     readU32(section, entry + 8, TREE),
                     section.substr(dataRva - sectionRva, size)});
            }
        }
    }
    table.sort();
    return table;
}

std::string ResourceTable::build(std::uint32_t sectionRva) const {
    // Group into the tree: type -> name -> list of resources (one per language).
    std::map<ResourceId, std::map<ResourceId, std::vector<const Resource*>>> tree;
    for (const Resource& resource : entries_)
        tree[resource.type][resource.name].push_back(&resource);

    auto directorySize = [](size_t entries) {
        return DIRECTORY_HEADER_SIZE + static_cast<std::uint32_t>(entries) * DIRECTORY_ENTRY_SIZE;
    };
    std::uint32_t directoriesSize = directorySize(tree.size());
    for (const auto& type : tree) {
        directoriesSize += directorySize(type.second.size());
        for (const auto& name : type.second) directoriesSize += directorySize(name.second.size());
    }
    std::uint32_t dataEntriesStart = directoriesSize;
    std::uint32_t stringsStart =
        dataEntriesStart + static_cast<std::uint32_t>(entries_.size()) * DATA_ENTRY_SIZE;

    stream::MemoryOutput strings;
    stream::LittleEndianOutput stringsOut(strings);
    auto stringOffset = [&](const ResourceId& id) -> std::uint32_t {
        if (id.isNumber()) return id.number();
        std::uint32_t offset = stringsStart + static_cast<std::uint32_t>(strings.tell());
        stringsOut.write16(static_cast<std::uint16_t>(id.name().size()));
        for (char16_t unit : id.name()) stringsOut.write16(unit);
        return offset | NAME_IS_STRING_FLAG;
    };

    stream::MemoryOutput directories;
    stream::LittleEndianOutput directoriesOut(directories);
    std::vector<const Resource*> dataOrder;
    std::uint32_t nextNameDirectory = directorySize(tree.size());
    std::uint32_t nextLanguageDirectory = nextNameDirectory;
    for (const auto& type : tree) nextLanguageDirectory += directorySize(type.second.size());

    auto appendDirectory = [&](const auto& children, auto childOffset) {
        std::uint16_t named = 0;
        for (const auto& child : children)
            if (!child.first.isNumber()) ++named;
        writeDirectoryHeader(directoriesOut, named,
                             static_cast<std::uint16_t>(children.size() - named));
        for (const auto& child : children) {
            directoriesOut.write32(stringOffset(child.first));
            directoriesOut.write32(childOffset(child));
        }
    };

    // Root: one entry per type, pointing at that type's name directory.
    appendDirectory(tree, [&](const auto& type) {
        std::uint32_t offset = nextNameDirectory;
        nextNameDirectory += directorySize(type.second.size());
        return offset | SUBDIRECTORY_FLAG;
    });
    // Name directories: one entry per name, pointing at its language directory.
    for (const auto& type : tree) {
        appendDirectory(type.second, [&](const auto& name) {
            std::uint32_t offset = nextLanguageDirectory;
            nextLanguageDirectory += directorySize(name.second.size());
            return offset | SUBDIRECTORY_FLAG;
        });
    }
    // Language directories: one entry per language, pointing at its data entry.
    for (const auto& type : tree) {
        for (const auto& name : type.second) {
            std::vector<std::pair<ResourceId, const Resource*>> languages;
            for (const Resource* resource : name.second)
                languages.emplace_back(resource->language, resource);
            appendDirectory(languages, [&](const auto& language) {
                std::uint32_t offset =
                    dataEntriesStart +
                    static_cast<std::uint32_t>(dataOrder.size()) * DATA_ENTRY_SIZE;
                dataOrder.push_back(language.second);
                return offset;
            });
        }
    }

    std::string section = directories.bytes();
    section.resize(stringsStart, '\0');
    section += strings.bytes();
    padTo(section, 8);
    for (size_t i = 0; i < dataOrder.size(); ++i) {
        std::uint32_t entry = dataEntriesStart + static_cast<std::uint32_t>(i) * DATA_ENTRY_SIZE;
        putU32(section, entry, sectionRva + static_cast<std::uint32_t>(section.size()));
        putU32(section, entry + 4, static_cast<std::uint32_t>(dataOrder[i]->data.size()));
        putU32(section, entry + 8, dataOrder[i]->codePage);
        putU32(section, entry + 12, 0);
        section += dataOrder[i]->data;
        padTo(section, 8);
    }
    return section;
}

// With several languages, the first match is the one with the lowest language number, as the
// entries are sorted. The pointer leads into entries_, so adding or removing resources can
// invalidate it.
const Resource* ResourceTable::find(const ResourceId& type, const ResourceId& name) const {
    for (const Resource& resource : entries_)
        if (resource.type == type && resource.name == name) return &resource;
    return nullptr;
}

// The pointers come in order of name, then language, and last no longer than those from find.
std::vector<const Resource*> ResourceTable::ofType(const ResourceId& type) const {
    std::vector<const Resource*> found;
    for (const Resource& resource : entries_)
        if (resource.type == type) found.push_back(&resource);
    return found;
}

void ResourceTable::set(const ResourceId& type, const ResourceId& name, const std::string& data) {
    bool replaced = false;
    for (Resource& resource : entries_) {
        if (resource.type == type && resource.name == name) {
            // Only the data changes; language and code page stay, and so does the sort order.
            resource.data = data;
            replaced = true;
        }
    }
    if (!replaced) setWithLanguage(type, name, defaultLanguage(), data);
}

void ResourceTable::setWithLanguage(const ResourceId& type, const ResourceId& name,
                                    std::uint16_t language, const std::string& data) {
    for (Resource& resource : entries_) {
        if (resource.type == type && resource.name == name && resource.language == language) {
            resource.data = data;
            return;
        }
    }
    // A new resource gets code page 0. The sort restores the order that find and defaultLanguage
    // depend on.
    entries_.push_back({type, name, language, 0, data});
    sort();
}

bool ResourceTable::remove(const ResourceId& type, const ResourceId& name) {
    auto removed = std::remove_if(entries_.begin(), entries_.end(), [&](const Resource& resource) {
        return resource.type == type && resource.name == name;
    });
    // Must be asked before the erase, which invalidates the iterator. The kept entries stay in
    // order, so no new sort is needed.
    bool any = removed != entries_.end();
    entries_.erase(removed, entries_.end());
    return any;
}

void ResourceTable::removeType(const ResourceId& type) {
    entries_.erase(std::remove_if(entries_.begin(), entries_.end(),
                                  [&](const Resource& resource) { return resource.type == type; }),
                   entries_.end());
}

void ResourceTable::sort() {
    // Resources equal in type, name and language keep the order they were added in.
    std::stable_sort(entries_.begin(), entries_.end(), [](const Resource& a, const Resource& b) {
        return std::tie(a.type, a.name, a.language) < std::tie(b.type, b.name, b.language);
    });
}

std::uint16_t ResourceTable::defaultLanguage() const {
    // The first entry in sorted order decides: if its language is 1031, a resource added by set
    // gets 1031 too.
    return entries_.empty() ? DEFAULT_LANGUAGE : entries_.front().language;
}

}  // namespace builder
