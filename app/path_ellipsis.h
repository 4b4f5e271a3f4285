#pragma once
// Shortens a path to a width by putting an ellipsis in its middle, as the progress window
// needs for the file it extracts: the file's name, after the last backslash, is what the user
// wants to see, so the folders before it give way first. It measures nothing itself.

#include <string>

namespace app {

const char* const ELLIPSIS = "...";

// A borrowed callable that gives a text's width, for the time of one call of shortenPath. It
// stands in for std::function, which brings its own failure class and managers into the stub
// for one caller that owns its lambda anyway.
class TextMeasure {
public:
    template <typename Measure>
    TextMeasure(const Measure& measure)
        : measure_(&measure), call_([](const void* object, const std::string& text) -> long {
              return (*static_cast<const Measure*>(object))(text);
          }) {}

    long operator()(const std::string& text) const { return call_(measure_, text); }

private:
    const void* measure_;
    long (*call_)(const void* object, const std::string& text);
};

// `path` itself when it fits `width` as `measure` reports widths; otherwise the longest
// beginning of the path, the ellipsis and the part from the last backslash on that fits. When
// even the ellipsis and that part do not fit, the name loses characters from its start.
// `measure` must grow with the text (a longer text is never narrower).
std::string shortenPath(const std::string& path, long width, TextMeasure measure);

}  // namespace app
