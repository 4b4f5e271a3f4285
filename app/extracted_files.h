#pragma once
// What one extraction wrote: for every file entry written whole, the name the archive lists
// for it and the path it was written to, which the name-conflict rules may have changed
// ("setup.exe" written as "setup_1.exe" beside an existing one). The run-after command is
// resolved against it, so that only a program of this archive is started. It learns all of
// this from the engine's notifications and looks at no file itself.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace engine5 {
class Engine;
}

namespace app {

class ExtractedFiles {
public:
    // Connects the handlers that follow the extraction. Connect them after the shell's own
    // itemApproval handler: this one then sees only the files that are going to be written.
    void follow(engine5::Engine& engine);
    // Notes that the archive's `name` was written whole to `path`.
    void add(const std::string& name, const std::string& path);
    // The path written for the archive's `name`, with either slash as separator and ASCII
    // letters in any case (Windows names files so); an exact spelling wins. Nothing when this
    // extraction wrote no file of that name.
    std::optional<std::string> pathOf(const std::string& name) const;

private:
    static bool onFileListed(std::uint32_t itemId, void* self);
    static bool onItemApproval(std::uint32_t itemId, void* self);
    static void onOutputRenamed(const char* path, void* self);
    static void onItemFinished(void* self);

    struct File {
        std::uint32_t itemId;
        std::string name;  // as the listing gave it
        std::string path;  // where it goes, once it is being written
        bool written;      // written whole
    };

    static constexpr std::size_t NONE = static_cast<std::size_t>(-1);

    engine5::Engine* engine_ = nullptr;
    // Every file of the listing, in its order, which is also the order of extraction.
    std::vector<File> files_;
    // The file being written, and where the next one is looked for first.
    std::size_t writing_ = NONE;
    std::size_t next_ = 0;
};

}  // namespace app
