#pragma once
// Shortens a path to a width by putting an ellipsis in its middle, as the progress window
// needs for the file it extracts: the file's name, after the last backslash, is what the user
// wants to see, so the folders before it give way first. It measures nothing itself.

#include <functional>
#include <string>

namespace app {

constexpr char ELLIPSIS[] = "...";

// `path` itself when it fits `width` as `measure` reports widths; otherwise the longest
// beginning of the path, the ellipsis and the part from the last backslash on that fits. When
// even the ellipsis and that part do not fit, the name loses characters from its start.
// `measure` must grow with the text (a longer text is never narrower).
std::string shortenPath(const std::string& path, long width,
                        const std::function<long(const std::string&)>& measure);

}  // namespace app
