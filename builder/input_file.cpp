// See input_file.h.
#include "builder/input_file.h"

#include <cerrno>
#include <cstring>

#include "builder/sfx_builder.h"

namespace builder {

namespace {

// Large enough for a run of central headers, small beside the 64 MiB mksfx keeps to.
constexpr std::uint32_t BLOCK_SIZE = 256 * 1024;

}  // namespace

InputFile::InputFile(const std::string& path)
    : BlockInput(0, BLOCK_SIZE), path_(path), in_(path, std::ios::binary) {
    if (!in_) throw BuildError(path + ": cannot read: " + std::strerror(errno));
    in_.seekg(0, std::ios::end);
    const std::streamoff end = in_.tellg();
    if (end < 0) throw BuildError(path + ": cannot read: the size is unknown");
    setSize(static_cast<std::uint64_t>(end));
}

std::uint32_t InputFile::fetch(std::uint64_t position, void* buffer, std::uint32_t count) {
    in_.clear();
    in_.seekg(static_cast<std::streamoff>(position));
    in_.read(static_cast<char*>(buffer), count);
    if (in_.bad()) throw BuildError(path_ + ": cannot read: " + std::strerror(errno));
    return static_cast<std::uint32_t>(in_.gcount());
}

}  // namespace builder
