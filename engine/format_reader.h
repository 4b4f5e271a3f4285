#pragma once
// The base of the archive-format readers: the virtual interface the engine drives, the one
// place where item names from an archive become output paths under the destination, and the
// creation of output files and folders with name-conflict handling. It reads no archive
// itself; its generic operations refuse.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "io/name_set.h"

namespace stream {
class SeekableInput;
class FileOutput;
}  // namespace stream

namespace engine5 {

class Engine;

// The message of a file that is to be replaced but cannot be (read-only, in use), before its
// path.
const char* const CANNOT_REPLACE_FILE = "cannot replace ";

class FormatReader {
public:
    FormatReader(std::uint64_t startOffset, Engine& engine);
    virtual ~FormatReader();
    FormatReader(const FormatReader&) = delete;
    FormatReader& operator=(const FormatReader&) = delete;

    // Lists the archive into the engine's records and notifications.
    virtual void scan(stream::SeekableInput& input);
    // An extraction entry point no reader of this system implements.
    virtual void decode();
    // Extracts every item of the archive read from input.
    virtual void decodeStream(stream::SeekableInput& input);
    // The extraction entry point the engine calls.
    virtual void decodeFile(stream::SeekableInput& input);

    // The full output path of an item; folder items come without their trailing "/".
    std::string mapOutputPath(const std::string& itemName);
    // True for a folder item (without its trailing "/") that names the destination itself,
    // such as "." or "./": there is no folder of its own to make.
    bool namesTheDestination(const std::string& folderName) const;
    // Creates the file and leaves it open in output; path ends up holding the name used.
    void createOutputFile(stream::FileOutput& output, std::string& path, int attempts);
    // Creates the folder and its missing parents; path ends up holding the name used.
    void createOutputFolder(std::string& path, int attempts);

    // What createItemFile decided for an item's file.
    enum class ItemFile {
        Created,    // a new file, as createOutputFile makes it
        Replacing,  // a temporary file beside the existing one, which is to replace it
        Skipped,    // the existing file stays; nothing was created
    };
    // As createOutputFile when the engine keeps existing files, or when no file stands at the
    // path. Otherwise the engine's existingFiles (and itemTime, the item's modification time
    // as a FILETIME, 0 when unknown) decide whether it is replaced: then a temporary file is
    // created and left open in output in the same folder, `path` holds its name and
    // `replaced` the existing file's, which the caller replaces once the data is complete.
    ItemFile createItemFile(stream::FileOutput& output, std::string& path, int attempts,
                            std::uint64_t itemTime, std::string& replaced);
    void prepareOutputFile(std::string& path);
    void prepareOutputFolder(std::string& path);

    // Clears what one extraction learnt of the names it created (top-level names, known
    // folders, the destination made absolute): the next one starts afresh.
    void beginExtraction();

protected:
    Engine& engine() const { return engine_; }

private:
    Engine& engine_;
    // Destination joined with an item's first component -> the name it got on disk.
    io::NameMap topLevelNames_;
    // Folders at any depth that got another name than the one asked for (a numbered variant
    // because a file or a folder of another extraction had it) -> that name. The key is the
    // folder's path with its own folders already renamed, so every later item beneath it
    // follows it. Cleared with destinationMadeAbsolute_.
    io::NameMap folderNames_;
    // The top-level folders this extraction created itself, the create call claiming the
    // name: what lies beneath them is this extraction's own. Cleared with folderNames_.
    io::NameSet claimedTopLevels_;
    // Folders, with their trailing backslash, that this extraction made or created a file in:
    // a new file there needs no existence test of its folder.
    io::NameSet knownFolders_;
    // The destination as the engine held it when absoluteDestination() last asked the system,
    // and the answer: an extraction asks once, not once per item. Cleared with the names.
    std::string destinationAsGiven_;
    std::string destinationMadeAbsolute_;

    // The destination as an absolute folder name ending with a backslash.
    std::string absoluteDestination();
    // Whether files and folders that exist are used as they are (any mode but Keep).
    bool replacesExisting() const;
    // Whether the existing file at path is to be replaced by an item of itemTime.
    bool replaces(const std::string& path, std::uint64_t itemTime);
    // Strips, makes unique or shortens the path and tells the engine if it changed. Names in
    // alsoTaken count as existing.
    void resolveConflicts(std::string& path, const io::NameSet& alsoTaken);
    void prepareOutputFile(std::string& path, const io::NameSet& alsoTaken);
    // Whether path names an item in a known folder under a name that needs no change: no
    // stripping, within the limits. Such an item is created at once, and only a refusal
    // leads to the full preparation.
    bool isPlainNameInKnownFolder(const std::string& path) const;
    // Creates path at once when its folder is known and the name needs no change; false,
    // with a taken name added to foundTaken, when the full preparation must follow.
    bool createInKnownFolder(stream::FileOutput& output, const std::string& path,
                             io::NameSet& foundTaken);
    // The same for a folder: false when the full preparation must follow.
    bool createFolderInKnownFolder(const std::string& path);
    // Whether path is a folder at or below a top-level path this extraction claimed.
    bool isFolderMadeByThisExtraction(const std::string& path) const;
    // The destination joined with the first component of path, or "" for a path elsewhere.
    std::string topLevelOf(const std::string& path) const;
    // In place: every folder of path that folderNames_ renamed, replaced by its new name;
    // true when path changed.
    bool followRenamedFolders(std::string& path) const;
    // Creates the top-level folder of path unless this extraction claimed it before; a name
    // the create call finds taken (by anything, made at any moment) moves it to the next
    // numbered variant, and path with it. True when path changed.
    bool claimTopLevel(std::string& path);
    // When a file of this extraction stands where a folder of path should be, gives that
    // folder the next free numbered variant for path and every later item beneath it; true
    // when path changed.
    bool moveFolderOffAFile(std::string& path);
    // Creates the folders of path (with withItsOwn, path itself too), moving a folder that
    // meets a file of this extraction off it; moved is set when path changed. Failures are
    // corvalt5::exception::Output with the system's message.
    void createFolders(std::string& path, bool withItsOwn, bool& moved);
};

}  // namespace engine5
