#pragma once
// A file mksfx reads at random positions (a ZIP archive it is given), with 64-bit positions:
// the system's io::File stops at 4 GiB, the builder's inputs do not. Read only; the file
// stays open while the object lives.

#include <cstdint>
#include <fstream>
#include <string>

#include "builder/block_input.h"

namespace builder {

class InputFile final : public BlockInput {
public:
    // Throws BuildError naming the path when the file cannot be opened.
    explicit InputFile(const std::string& path);

protected:
    std::uint32_t fetch(std::uint64_t position, void* buffer, std::uint32_t count) override;

private:
    std::string path_;
    std::ifstream in_;
};

}  // namespace builder
