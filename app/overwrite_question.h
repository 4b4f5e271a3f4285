#pragma once
// The answer to "replace this file?" when the archive asks (OverwriteMode::Ask): the OVERWRITE
// dialog names the file and both modification times and offers Yes, Yes to all, No, No to all
// and Cancel. "-y" answers yes to all of them and a quiet run without it no (it shows no
// window); Cancel ends the extraction as the other dialogs' Cancel does.

#include <cstdint>
#include <optional>
#include <string>

namespace engine5 {
class Engine;
}

namespace app {

const char* const OVERWRITE_QUESTION_START = "The file\n";
const char* const OVERWRITE_QUESTION_EXISTS = "\nexists already (modified ";
const char* const OVERWRITE_QUESTION_REPLACE =
    ").\n\nReplace it with the archive's file (modified ";
const char* const OVERWRITE_QUESTION_END = ")?";
const char* const UNKNOWN_TIME = "unknown";

// The question for `path`, its modification time and the entry's (FILETIMEs, 0 unknown), the
// times in local time as "YYYY-MM-DD hh:mm:ss".
std::string overwriteQuestion(const std::string& path, std::uint64_t fileTime,
                              std::uint64_t entryTime);

class OverwriteQuestion {
public:
    // `yes`: every answer is yes; `quiet`: no window, every answer is no (unless `yes`).
    OverwriteQuestion(bool yes, bool quiet);
    // Answers the engine's replaceApproval for the life of this object.
    void follow(engine5::Engine& engine);

private:
    static bool onReplaceApproval(const char* path, void* self);

    engine5::Engine* engine_ = nullptr;
    // Set by "to all", or from the start by -y or a quiet run.
    std::optional<bool> all_;
};

}  // namespace app
