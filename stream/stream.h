#pragma once
// Values shared by every byte stream: the end marker of the one-byte read and the size that
// stands for "not known" (also the copy count that means "up to the end of the input").

#include <cstdint>

namespace stream {

// Returned by the one-byte read() when no byte is left; a byte itself comes back as 0..255.
constexpr int END_OF_STREAM = -1;

// A size nobody knows, and the copy count that means "until the input ends".
constexpr std::uint64_t UNKNOWN_SIZE = ~std::uint64_t{0};

}  // namespace stream
