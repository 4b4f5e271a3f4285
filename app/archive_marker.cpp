// The archive marker, kept masked so that its plain bytes never appear in the stub's file.
#include "app/archive_marker.h"

namespace app {

namespace {

// Each byte of the marker XOR MARKER_MASK. The mask is read through a volatile so that the
// compiler cannot fold it into the table and emit the plain marker as a constant.
volatile unsigned char MARKER_MASK = 0x5A;
constexpr unsigned char MASKED_MARKER[ARCHIVE_MARKER_SIZE] = {
    0xC0, 0x9B, 0xD3, 0xBD, 0x69, 0x54, 0x7C, 0x9C, 0x4C, 0x2A, 0x82, 0x16, 0xEB, 0x0E, 0xAF, 0x4A,
    0x24, 0xA1, 0x7E, 0x80, 0xE7, 0x16, 0x4B, 0xDA, 0x50, 0xE0, 0xF0, 0xA8, 0x0A, 0x9E, 0x72, 0x8D,
};

}  // namespace

bool isArchiveMarker(const unsigned char* bytes) {
    const unsigned char mask = MARKER_MASK;
    for (std::size_t i = 0; i < ARCHIVE_MARKER_SIZE; ++i)
        if (static_cast<unsigned char>(bytes[i] ^ mask) != MASKED_MARKER[i]) return false;
    return true;
}

std::array<unsigned char, ARCHIVE_MARKER_SIZE> archiveMarker() {
    const unsigned char mask = MARKER_MASK;
    std::array<unsigned char, ARCHIVE_MARKER_SIZE> marker{};
    for (std::size_t i = 0; i < ARCHIVE_MARKER_SIZE; ++i)
        marker[i] = static_cast<unsigned char>(MASKED_MARKER[i] ^ mask);
    return marker;
}

}  // namespace app
