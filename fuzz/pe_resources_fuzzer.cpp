// libFuzzer target: the builder's editing of a stub given with --stub, on arbitrary files: the
// header checks, the resource tree read from the file, and the edit mksfx makes (a resource
// set, the tree written back as the last section, the checksum). A file the builder cannot
// edit must end in FormatError; an edited image must read back as the table that went in.
// The tree reader also runs alone on the bytes, the first four giving the section's address.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "builder/bytes.h"
#include "builder/pe_image.h"
#include "builder/resource_table.h"

namespace {

void require(bool condition) {
    if (!condition) std::abort();
}

bool sameResources(const builder::ResourceTable& a, const builder::ResourceTable& b) {
    if (a.resources().size() != b.resources().size()) return false;
    for (std::size_t i = 0; i < a.resources().size(); ++i) {
        const builder::Resource& x = a.resources()[i];
        const builder::Resource& y = b.resources()[i];
        if (x.type != y.type || x.name != y.name || x.language != y.language ||
            x.codePage != y.codePage || x.data != y.data)
            return false;
    }
    return true;
}

void parseTree(const std::string& bytes) {
    if (bytes.size() < 4) return;
    const std::uint32_t rva = static_cast<std::uint32_t>(
        static_cast<unsigned char>(bytes[0]) | static_cast<unsigned char>(bytes[1]) << 8 |
        static_cast<unsigned char>(bytes[2]) << 16 |
        static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[3])) << 24);
    try {
        const builder::ResourceTable table = builder::ResourceTable::parse(bytes.substr(4), rva);
        // What was read writes a tree that reads back the same.
        const std::string built = table.build(rva);
        require(sameResources(builder::ResourceTable::parse(built, rva), table));
    } catch (const builder::FormatError&) {
    }
}

void editImage(const std::string& bytes) {
    builder::ResourceTable table;
    std::string edited;
    try {
        builder::PeImage image(bytes);
        table = image.resources();
        table.set(builder::RT_RCDATA_TYPE, "RUN", std::string("setup.exe /S\0", 13));
        image.setResources(table);
        edited = image.bytes();
        builder::PeImage::updateChecksum(edited);
    } catch (const builder::FormatError&) {
        return;
    }
    // The builder's own output is a stub it can edit again.
    const builder::PeImage again(edited);
    require(sameResources(again.resources(), table));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    parseTree(bytes);
    editImage(bytes);
    return 0;
}
