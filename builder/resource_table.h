#pragma once
// The resources of a Windows executable as a flat, ordered list, read from and written back to
// the three-level tree (type, name, language) of a PE resource section. It knows nothing of
// section headers: PeImage places the built tree into the file.

#include <cstdint>
#include <string>
#include <vector>

namespace builder {

// Resource types the builder touches.
constexpr std::uint16_t RT_ICON_TYPE = 3;
constexpr std::uint16_t RT_DIALOG_TYPE = 5;
constexpr std::uint16_t RT_RCDATA_TYPE = 10;
constexpr std::uint16_t RT_GROUP_ICON_TYPE = 14;
constexpr std::uint16_t RT_VERSION_TYPE = 16;
constexpr std::uint16_t RT_MANIFEST_TYPE = 24;

// Language of resources the builder adds when the table has none to copy from: US English,
// which is what the resource compiler gives the stub's own resources.
constexpr std::uint16_t DEFAULT_LANGUAGE = 1033;

// A resource type or name: a 16-bit number or a string. Strings are kept as UTF-16 code units
// because that is how the file stores them; Windows looks names up upper-cased, so the names
// the builder writes are upper-case ASCII.
class ResourceId {
public:
    ResourceId(std::uint16_t number) : number_(number) {}  // NOLINT: ids read naturally as numbers
    ResourceId(const char* name);                          // NOLINT: and as names
    explicit ResourceId(std::u16string name) : isNumber_(false), name_(std::move(name)) {}

    bool isNumber() const { return isNumber_; }
    std::uint16_t number() const { return number_; }
    const std::u16string& name() const { return name_; }
    std::string text() const;  // for messages: "14" or "CONFIRMATION"

    bool operator==(const ResourceId& other) const;
    bool operator!=(const ResourceId& other) const { return !(*this == other); }
    // The order of the file's directories: names first (by code unit), then numbers.
    bool operator<(const ResourceId& other) const;

private:
    bool isNumber_ = true;
    std::uint16_t number_ = 0;
    std::u16string name_;
};

struct Resource {
    ResourceId type;
    ResourceId name;
    std::uint16_t language;
    std::uint32_t codePage;
    std::string data;
};

class ResourceTable {
public:
    // Reads the tree of a resource section whose first byte is at sectionRva in the image.
    static ResourceTable parse(const std::string& section, std::uint32_t sectionRva);
    // Writes the tree for a section that will be placed at sectionRva.
    std::string build(std::uint32_t sectionRva) const;

    const std::vector<Resource>& resources() const { return entries_; }
    const Resource* find(const ResourceId& type, const ResourceId& name) const;
    std::vector<const Resource*> ofType(const ResourceId& type) const;

    // Replaces the data of every language of (type, name), or adds it in the table's language.
    void set(const ResourceId& type, const ResourceId& name, const std::string& data);
    void setWithLanguage(const ResourceId& type, const ResourceId& name, std::uint16_t language,
                         const std::string& data);
    // Removes every language of (type, name); answers whether there was one.
    bool remove(const ResourceId& type, const ResourceId& name);
    void removeType(const ResourceId& type);

private:
    void sort();
    std::uint16_t defaultLanguage() const;

    std::vector<Resource> entries_;
};

}  // namespace builder
