#pragma once
// Which of the names the run-after command may start this extraction wrote, and the path each
// was written to, which the name-conflict rules may have changed ("setup.exe" written as
// "setup_1.exe" beside an existing one). The command is resolved against it, so that only a
// program of this archive is started. Names are compared in the form the output-name rules
// give them ("./setup.exe" is "setup.exe"), so that a name means what it names on disk. It
// learns all of this from the engine's notifications and looks at no file itself; of the
// archive's entries it keeps only those that match a name it was asked to look for.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "io/system_text.h"

namespace engine5 {
class Engine;
}

namespace app {

class ExtractedFiles {
public:
    // The names to look for, each relative to the destination. Give them before the
    // extraction is listed; only these names have an answer in pathOf.
    void lookFor(const std::vector<std::string>& names);
    // Connects the handlers that follow the extraction. Connect them after the shell's own
    // itemApproval handler: this one then sees only the files that are going to be written.
    void follow(engine5::Engine& engine);
    // Notes that the archive's `name` was written whole to `path`.
    void add(const std::string& name, const std::string& path);
    // The path written for `name`, one of the names looked for: the first file written under
    // the same name, with either slash as separator, or else the first one whose name differs
    // only in the case of its letters (Windows names files so). Nothing when this extraction
    // wrote no file of that name.
    std::optional<std::string> pathOf(const std::string& name) const;

private:
    static bool onFileListed(std::uint32_t itemId, void* self);
    static bool onItemApproval(std::uint32_t itemId, void* self);
    static void onOutputRenamed(const char* path, void* self);
    static void onItemFinished(void* self);

    // A name looked for, as given, in its output form and that form in upper case, and the
    // paths found for it.
    struct Wanted {
        std::string name;
        std::string key;
        io::systemtext::WideString upper;
        std::string samePath;   // first file of the same name; empty while there is none
        std::string otherCase;  // first file of the name in another case
    };
    // An entry of the listing whose name is one looked for, once for every name it matches:
    // which entry, which name and how.
    struct Match {
        std::uint32_t itemId;
        std::uint32_t entry;  // its place in the listing
        std::uint32_t wanted;
        bool sameCase;
        bool taken;  // the entry's extraction began
    };

    static constexpr std::size_t NONE = static_cast<std::size_t>(-1);

    // The output forms of the names, for the given setting of the engine's stripping.
    void prepareKeys(bool stripInvalid);
    // Adds the matches of the entry `entry` of that name to matches_.
    void match(const std::string& name, std::uint32_t itemId, std::uint32_t entry);
    // Notes `path` for the names of the matches from `first` on that belong to its entry.
    void noteWritten(std::size_t first, const std::string& path);

    engine5::Engine* engine_ = nullptr;
    std::vector<Wanted> wanted_;
    std::optional<bool> keysStripInvalid_;
    // The matches of the listed entries, in listing order, which is also the order of
    // extraction.
    std::vector<Match> matches_;
    std::uint32_t listed_ = 0;
    // The files approved whose itemFinished has not come yet, oldest first: with several
    // workers, later files are approved and created while earlier ones are still written,
    // and their itemFinished come in archive order. Each holds the first match of its entry
    // (NONE when it is not a name looked for), the name it was approved under and its path.
    struct Writing {
        std::size_t first;
        std::string approved;
        std::string path;
    };
    std::vector<Writing> writing_;
    std::size_t oldestWriting_ = 0;
    // Where the next match is looked for first.
    std::size_t next_ = 0;
};

}  // namespace app
