// Positions to bar units; see bar_scale.h.
#include "app/bar_scale.h"

namespace app {

namespace {
constexpr std::uint64_t LOW_HALF = 0xFFFFFFFFu;
}

std::optional<std::uint32_t> BarScale::update(std::uint32_t reported) {
    std::uint64_t position = (position_ & ~LOW_HALF) | reported;
    if (position < position_) position += LOW_HALF + 1;
    position_ = position;
    // position * UNITS stays far inside 64 bits: positions stay below 2^40 (a terabyte).
    std::uint32_t units = position == 0 ? 0 : UNITS;
    if (total_ != 0 && position < total_)
        units = static_cast<std::uint32_t>(position * UNITS / total_);
    if (units == shown_) return std::nullopt;
    shown_ = units;
    return units;
}

}  // namespace app
