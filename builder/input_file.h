#pragma once
// A file mksfx reads at random positions (a ZIP archive it is given), with 64-bit positions:
// the system's io::File stops at 4 GiB, the builder's inputs do not. Read only; the file
// stays open while the object lives. It is reached through the system's path seam, so a name
// in any script works on Windows too, and failures give the system's words for the reason.

#include <cstdint>
#include <string>

#include "builder/block_input.h"
#include "io/random_file.h"

namespace builder {

class InputFile final : public BlockInput {
public:
    // Throws BuildError naming the path when the file cannot be opened.
    explicit InputFile(const std::string& path);
    ~InputFile() override;
    InputFile(const InputFile&) = delete;
    InputFile& operator=(const InputFile&) = delete;

protected:
    std::uint32_t fetch(std::uint64_t position, void* buffer, std::uint32_t count) override;

private:
    io::random::File file_;
};

// The whole file (a stub, an icon); failures name the path, `what` it is and the reason.
std::string readWholeFile(const std::string& path, const char* what);

// The reason a file call of the system failed: the system's words for its error, or the
// message when it has no error code.
std::string failureReason(const std::exception& failure);

}  // namespace builder
