// The ellipsis in the middle of a path; see path_ellipsis.h.
#include "app/path_ellipsis.h"

namespace app {

namespace {

// The largest count in 0..most for which fits(count) holds, given that fits(0) holds and
// fits only turns from true to false as the count grows. Halving keeps the measurements few:
// each one is a call into the system's text layout.
template <typename Fits>
std::size_t largestFitting(std::size_t most, Fits fits) {
    std::size_t low = 0;
    std::size_t high = most;
    while (low < high) {
        const std::size_t middle = low + (high - low + 1) / 2;
        if (fits(middle)) {
            low = middle;
        } else {
            high = middle - 1;
        }
    }
    return low;
}

// Paths are UTF-8: a cut falls before a byte that starts a character, never inside one.
bool isContinuation(const std::string& text, std::size_t at) {
    return at < text.size() && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80;
}

}  // namespace

std::string shortenPath(const std::string& path, long width, TextMeasure measure) {
    if (measure(path) <= width) return path;
    const std::size_t lastSeparator = path.rfind('\\');
    const std::size_t nameStart = lastSeparator == std::string::npos ? 0 : lastSeparator;
    const std::string name = path.substr(nameStart);
    const std::string head = path.substr(0, nameStart);
    const auto withHead = [&](std::size_t count) {
        while (count > 0 && isContinuation(head, count)) --count;
        return head.substr(0, count) + ELLIPSIS + name;
    };
    if (measure(withHead(0)) <= width) {
        const std::size_t kept = largestFitting(
            head.size(), [&](std::size_t count) { return measure(withHead(count)) <= width; });
        return withHead(kept);
    }
    // Not even the name fits: keep as much of its end as fits after the ellipsis.
    const auto withEnd = [&](std::size_t count) {
        std::size_t start = name.size() - count;
        while (isContinuation(name, start)) ++start;
        return ELLIPSIS + name.substr(start);
    };
    const std::size_t kept = largestFitting(
        name.size(), [&](std::size_t count) { return measure(withEnd(count)) <= width; });
    return withEnd(kept);
}

}  // namespace app
