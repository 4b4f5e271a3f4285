#pragma once
// The progress bar's value for the engine's positions. The bar has a fixed range of units;
// positions are scaled to it in 64 bits, so a payload of any size fills it exactly at its end,
// and a new value is given only when the shown one would change, so a large payload does not
// repaint the bar for every report. It sends nothing to any window.

#include <cstdint>
#include <optional>

namespace app {

class BarScale {
public:
    // A bar of this many units is finer than the pixels of any bar the dialog can have (about
    // 410 pixels at 100 % DPI, 820 at 200 %), and fits the 16-bit range of PBM_SETRANGE.
    static constexpr std::uint32_t UNITS = 1000;
    static_assert(UNITS <= 0xFFFF, "PBM_SETRANGE takes 16-bit bounds");

    // `total` bytes fill the bar; 0 fills it at the first report.
    explicit BarScale(std::uint64_t total = 0) : total_(total) {}

    // The bar's new value for a reported position, or nothing when the bar shows it already
    // (the bar starts at 0). The engine reports the low 32 bits of a position that only grows
    // during a run: a report below the one before has passed a multiple of 4 GiB.
    std::optional<std::uint32_t> update(std::uint32_t reported);
    // The bytes that fill the bar.
    std::uint64_t total() const { return total_; }

private:
    std::uint64_t total_;
    std::uint64_t position_ = 0;
    std::uint32_t shown_ = 0;
};

}  // namespace app
