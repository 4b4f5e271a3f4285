// The reader base: generic refusals, output path mapping and output creation.

#include "engine/format_reader.h"

#include <algorithm>
#include <vector>

#include "engine/engine.h"
#include "engine/output_names.h"
#include "errors/corvalt5_exception.h"
#include "errors/io_exception.h"
#include "io/file.h"
#include "io/file_name_calls.h"
#include "io/path.h"
#include "io/path_parts.h"
#include "platform/win32.h"
#include "stream/file_output.h"

namespace engine5 {

namespace {

const char* const GENERIC_SCAN = "attempt to call generic engine5::FormatReader::scan()";
const char* const GENERIC_DECODE = "attempt to call generic engine5::FormatReader::decode()";
const char* const GENERIC_DECODE_STREAM =
    "attempt to call generic engine5::FormatReader::decodeStream()";
const char* const GENERIC_DECODE_FILE =
    "attempt to call generic engine5::FormatReader::decodeFile()";
const char* const CANNOT_CREATE_FILE =
    "cannot create an output file in engine5::FormatReader::createOutputFile()";

const char* const CANNOT_CREATE_REPLACEMENT = "cannot create a file to replace ";

// Numbered variants tried for a conflicting name ("_1" to "_999").
constexpr int UNIQUE_NAME_ATTEMPTS = 999;

// The temporary file that takes an item's data before it replaces an existing file, in that
// file's folder (so that the replacement is a rename); numbered when the name is taken.
const char* const REPLACEMENT_NAME = "zipsfx-replacement.tmp";

}  // namespace

FormatReader::FormatReader(std::uint64_t startOffset, Engine& engine) : engine_(engine) {
    engine_.archiveInfo.readForChange().startOffset.set(startOffset);
    engine_.endPosition.set(startOffset + 1);
}

FormatReader::~FormatReader() = default;

void FormatReader::scan(stream::SeekableInput&) {
    generic::raise<corvalt5::exception::UnsupportedFormat>(GENERIC_SCAN);
}

void FormatReader::decode() {
    generic::raise<corvalt5::exception::UnsupportedFormat>(GENERIC_DECODE);
}

void FormatReader::decodeStream(stream::SeekableInput&) {
    generic::raise<corvalt5::exception::UnsupportedFormat>(GENERIC_DECODE_STREAM);
}

void FormatReader::decodeFile(stream::SeekableInput&) {
    generic::raise<corvalt5::exception::UnsupportedFormat>(GENERIC_DECODE_FILE);
}

void FormatReader::beginExtraction() {
    topLevelNames_.clear();
    knownFolders_.clear();
    destinationMadeAbsolute_.clear();
}

std::string FormatReader::absoluteDestination() {
    const std::string& given = engine_.destination.read();
    if (destinationMadeAbsolute_.empty() || given != destinationAsGiven_) {
        std::string destination = given;
        io::Path::makeAbsolute(destination);
        if (destination.empty() || destination.back() != '\\') destination += '\\';
        destinationAsGiven_ = given;
        destinationMadeAbsolute_ = destination;
        // Folders renamed or claimed are paths under the destination that was resolved.
        folderNames_.clear();
        claimedTopLevels_.clear();
    }
    return destinationMadeAbsolute_;
}

std::string FormatReader::mapOutputPath(const std::string& itemName) {
    // Components are cleaned before the top-level check, so that the check sees the name
    // that will be created: "do?cs" stripped later would otherwise land in an existing "docs".
    const std::vector<std::string> components =
        outputnames::outputComponents(itemName, engine_.stripInvalidCharacters.read());

    // A top-level name met before keeps the name it got then, without asking the system
    // again: what it finds there now is this extraction's own.
    std::string topLevel = absoluteDestination() + components.front();
    if (const auto* known = topLevelNames_.find(topLevel)) {
        topLevel = known->second;
    } else {
        const std::string original = topLevel;
        // Replacing, what exists is used: a file there is the item's to replace or keep.
        if (!replacesExisting() && io::Path::exists(topLevel))
            io::Path::makeUnique(topLevel, UNIQUE_NAME_ATTEMPTS);
        topLevelNames_.insert({original, topLevel});
    }

    std::string path = topLevel;
    for (std::size_t i = 1; i < components.size(); ++i) path += '\\' + components[i];
    // An item beneath a folder that got a numbered variant goes where that folder went.
    followRenamedFolders(path);
    return path;
}

bool FormatReader::namesTheDestination(const std::string& folderName) const {
    const std::vector<std::string> components =
        outputnames::outputComponents(folderName, engine_.stripInvalidCharacters.read());
    return components.size() == 1 && components.front().empty();
}

std::string FormatReader::topLevelOf(const std::string& path) const {
    const std::string& destination = destinationMadeAbsolute_;
    if (destination.empty() || path.size() <= destination.size() ||
        path.compare(0, destination.size(), destination) != 0)
        return std::string();
    return path.substr(0, path.find('\\', destination.size()));
}

bool FormatReader::followRenamedFolders(std::string& path) const {
    if (folderNames_.empty()) return false;
    const std::string top = topLevelOf(path);
    if (top.empty()) return false;
    bool changed = false;
    // At each backslash, the path before it is a folder of path.
    for (std::string::size_type end = top.size(); end < path.size();
         end = path.find('\\', end + 1)) {
        if (const auto* renamed = folderNames_.find(path.substr(0, end))) {
            path = renamed->second + path.substr(end);
            end = renamed->second.size();
            changed = true;
        }
    }
    return changed;
}

bool FormatReader::claimTopLevel(std::string& path) {
    const std::string top = topLevelOf(path);
    if (top.empty() || claimedTopLevels_.contains(top)) return false;
    std::string claimed = top;
    io::NameSet taken;
    bool destinationMade = false;
    bool created = true;
    while (!io::filenamecalls::createDirectory(claimed)) {
        const DWORD error = GetLastError();
        // Replacing, a folder that exists is the one the archive names.
        if (replacesExisting() && claimed == top && io::Path::isDirectory(claimed)) break;
        if (error == ERROR_ALREADY_EXISTS || io::Path::exists(claimed)) {
            taken.insert(claimed);
            claimed = top;
            io::Path::makeUnique(claimed, UNIQUE_NAME_ATTEMPTS, taken);
        } else if (!destinationMade) {
            // The destination may not be there yet: it is made, as the item's folders would
            // make it, and the claim tried again.
            destinationMade = true;
            try {
                io::Path::createDirectory(destinationMadeAbsolute_);
            } catch (const io::Exception&) {
                created = false;
                break;
            }
        } else {
            // Refused for another reason: the creation of the item itself says why.
            created = false;
            break;
        }
    }
    // Claimed either way: a later item must not move on to another name for it.
    claimedTopLevels_.insert(claimed);
    if (created) knownFolders_.insert(claimed + '\\');
    if (claimed == top) return false;
    folderNames_.insert({top, claimed});
    path = claimed + path.substr(top.size());
    return true;
}

bool FormatReader::moveFolderOffAFile(std::string& path) {
    // Beneath a top-level folder this extraction claimed, every file is its own: a folder
    // that meets one (a folder "license" after a file "LICENSE" where letter case is ignored)
    // takes a numbered variant, as a folder entry would.
    const std::string top = topLevelOf(path);
    if (top.empty() || !claimedTopLevels_.contains(top)) return false;
    for (std::string::size_type end = path.find('\\', top.size() + 1); end != std::string::npos;
         end = path.find('\\', end + 1)) {
        const std::string folder = path.substr(0, end);
        const DWORD attributes = io::filenamecalls::getFileAttributes(folder);
        if (attributes == INVALID_FILE_ATTRIBUTES) return false;
        if (attributes & FILE_ATTRIBUTE_DIRECTORY) continue;
        std::string moved = folder;
        io::Path::makeUnique(moved, UNIQUE_NAME_ATTEMPTS);
        folderNames_.insert({folder, moved});
        path = moved + path.substr(end);
        return true;
    }
    return false;
}

void FormatReader::createFolders(std::string& path, bool withItsOwn, bool& moved) {
    // Each move gives one folder of the path a free name, so there are never more of them
    // than the path has folders.
    const auto folders = static_cast<std::size_t>(std::count(path.begin(), path.end(), '\\'));
    for (std::size_t moves = 0;; ++moves) {
        try {
            if (withItsOwn) {
                io::Path::createDirectory(path);
            } else {
                io::Path::createParentDirectory(path);
            }
            return;
        } catch (const io::Exception& failure) {
            if (moves > folders || !moveFolderOffAFile(path))
                generic::raise<corvalt5::exception::Output>(failure.message(),
                                                            failure.systemError());
            moved = true;
        }
    }
}

void FormatReader::resolveConflicts(std::string& path, const io::NameSet& alsoTaken) {
    if (engine_.stripInvalidCharacters.read()) io::Path::stripInvalidCharacters(path);
    bool changed = io::Path::makeUnique(path, UNIQUE_NAME_ATTEMPTS, alsoTaken);
    // A name longer than one component may be is shortened like a path too long; a folder
    // that long cannot be, and is refused by its name before anything is made.
    if (!changed &&
        io::Path::truncate(path, io::Path::MAX_OUTPUT_PATH, io::Path::MAX_NAME_COMPONENT)) {
        changed = true;
        // The shortened name may be taken, by a file that was there before or by another long
        // name of this archive; creating the file would replace it. Its numbered variants stay
        // within the limits.
        io::Path::makeUnique(path, UNIQUE_NAME_ATTEMPTS, alsoTaken);
    }
    if (changed) engine_.outputRenamed.raise(path.c_str());
}

void FormatReader::prepareOutputFile(std::string& path) {
    prepareOutputFile(path, io::NameSet());
}

void FormatReader::prepareOutputFile(std::string& path, const io::NameSet& alsoTaken) {
    // Folders renamed since the path was made (by an earlier attempt) are followed first.
    bool moved = followRenamedFolders(path);
    resolveConflicts(path, alsoTaken);
    if (topLevelOf(path).size() < path.size()) moved = claimTopLevel(path) || moved;
    createFolders(path, false, moved);
    if (moved) engine_.outputRenamed.raise(path.c_str());
}

void FormatReader::prepareOutputFolder(std::string& path) {
    // Archives may list a folder after the files inside it. The folder this extraction
    // already made for those files is the one the entry names: a numbered empty twin of it
    // would be wrong, and the folder did not exist before, so using it is safe.
    if (isFolderMadeByThisExtraction(path)) return;
    if (replacesExisting() && io::Path::isDirectory(path)) return;
    resolveConflicts(path, io::NameSet());
}

bool FormatReader::isFolderMadeByThisExtraction(const std::string& path) const {
    if (!io::Path::isDirectory(path)) return false;
    // A top-level folder this extraction created is its own, and so is whatever exists in it.
    const std::string top = topLevelOf(path);
    return !top.empty() && claimedTopLevels_.contains(top);
}

bool FormatReader::isPlainNameInKnownFolder(const std::string& path) const {
    // Bytes count at least as much as UTF-16 units: a path or a name within the limits in
    // bytes is within them in units; the rest is for the preparation to shorten.
    if (path.size() > io::Path::MAX_OUTPUT_PATH) return false;
    if (path.size() - path.rfind('\\') - 1 > io::Path::MAX_NAME_COMPONENT) return false;
    if (!knownFolders_.contains(io::PathParts(path, '\\').directory())) return false;
    if (engine_.stripInvalidCharacters.read()) {
        std::string stripped = path;
        if (io::Path::stripInvalidCharacters(stripped)) return false;
    }
    return true;
}

bool FormatReader::createInKnownFolder(stream::FileOutput& output, const std::string& path,
                                       io::NameSet& foundTaken) {
    if (!isPlainNameInKnownFolder(path)) return false;
    try {
        output.createNew(path);
        return true;
    } catch (const io::NameTakenException&) {
        foundTaken.insert(path);
    } catch (const io::Exception&) {
        // The folder may have gone meanwhile: the preparation below makes it again.
    }
    return false;
}

void FormatReader::createOutputFile(stream::FileOutput& output, std::string& path, int attempts) {
    const std::string requested = path;
    // Names that the creation found taken although the existence test saw nothing there: a
    // link to nowhere, or a file someone made meanwhile. Each counts as an existing name, so
    // the next preparation moves on to the next numbered variant.
    io::NameSet foundTaken;
    // The system's reason for the last refusal, for the user.
    std::uint32_t lastError = generic::exception::NO_SYSTEM_ERROR;
    // Creation itself refuses a taken name, so a name that needs neither stripping nor
    // shortening, in a folder this extraction made or found, is created at once; the search
    // for a free variant only follows when the name turns out to be taken.
    if (createInKnownFolder(output, path, foundTaken)) return;
    for (int attempt = 0;; ++attempt) {
        if (attempt >= attempts)
            generic::raise<corvalt5::exception::Output>(CANNOT_CREATE_FILE, lastError);
        path = requested;
        prepareOutputFile(path, foundTaken);
        try {
            output.createNew(path);
            knownFolders_.insert(io::PathParts(path, '\\').directory());
            return;
        } catch (const io::NameTakenException& failure) {
            foundTaken.insert(path);
            lastError = failure.systemError();
        } catch (const io::Exception& failure) {
            lastError = failure.systemError();
            // The folder may refuse for a moment: prepare afresh and try again.
        }
    }
}

bool FormatReader::replacesExisting() const {
    return engine_.existingFiles.read() != ExistingFiles::Keep;
}

bool FormatReader::replaces(const std::string& path, std::uint64_t itemTime) {
    switch (engine_.existingFiles.read()) {
        case ExistingFiles::Replace: return true;
        case ExistingFiles::ReplaceOlder: {
            // Without both times nothing says the file is older: it stays.
            if (itemTime == 0) return false;
            try {
                const std::uint64_t fileTime = io::File(path).modificationFileTime();
                return fileTime != 0 && fileTime < itemTime;
            } catch (const io::Exception&) {
                return false;
            }
        }
        case ExistingFiles::Ask:
            engine_.replacingItemTime.set(itemTime);
            return engine_.replaceApproval.raise(path.c_str());
        default: return false;
    }
}

FormatReader::ItemFile FormatReader::createItemFile(stream::FileOutput& output, std::string& path,
                                                    int attempts, std::uint64_t itemTime,
                                                    std::string& replaced) {
    std::string existing = path;
    if (replacesExisting()) {
        followRenamedFolders(existing);
        if (engine_.stripInvalidCharacters.read()) io::Path::stripInvalidCharacters(existing);
    }
    const DWORD attributes = replacesExisting() ? io::filenamecalls::getFileAttributes(existing)
                                                : INVALID_FILE_ATTRIBUTES;
    // Nothing there, or a folder, which no file replaces: the item's file is made as always.
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        createOutputFile(output, path, attempts);
        return ItemFile::Created;
    }
    if (existing != path) engine_.outputRenamed.raise(existing.c_str());
    if (!replaces(existing, itemTime)) return ItemFile::Skipped;
    // Windows replaces no read-only file; said before the data is decoded for nothing.
    if (attributes & FILE_ATTRIBUTE_READONLY)
        generic::raise<corvalt5::exception::Output>(CANNOT_REPLACE_FILE + existing,
                                                    std::uint32_t{ERROR_ACCESS_DENIED});
    // The data goes to a new file beside the old one, which keeps its name and bytes until
    // the new one is complete.
    const std::string folder = io::PathParts(existing, '\\').directory();
    io::NameSet taken;
    std::uint32_t lastError = generic::exception::NO_SYSTEM_ERROR;
    for (int attempt = 0; attempt < attempts; ++attempt) {
        std::string temporary = folder + REPLACEMENT_NAME;
        io::Path::makeUnique(temporary, UNIQUE_NAME_ATTEMPTS, taken);
        try {
            output.createNew(temporary);
            path = temporary;
            replaced = existing;
            return ItemFile::Replacing;
        } catch (const io::NameTakenException& failure) {
            taken.insert(temporary);
            lastError = failure.systemError();
        } catch (const io::Exception& failure) {
            lastError = failure.systemError();
            break;
        }
    }
    generic::raise<corvalt5::exception::Output>(CANNOT_CREATE_REPLACEMENT + existing, lastError);
}

bool FormatReader::createFolderInKnownFolder(const std::string& path) {
    // Creation fails for a name that is taken, whatever holds it: the preparation then finds
    // out whether it is a folder this extraction made.
    if (!isPlainNameInKnownFolder(path) || !io::filenamecalls::createDirectory(path)) return false;
    knownFolders_.insert(path + '\\');
    if (topLevelOf(path) == path) claimedTopLevels_.insert(path);
    return true;
}

void FormatReader::createOutputFolder(std::string& path, int) {
    // A folder listed again after it got another name is the folder it became.
    if (const auto* renamed = folderNames_.find(path)) path = renamed->second;
    const std::string requested = path;
    if (createFolderInKnownFolder(path)) return;
    // Folders get a single attempt; the count is part of the shared interface only.
    prepareOutputFolder(path);
    bool moved = claimTopLevel(path);
    createFolders(path, true, moved);
    if (moved) engine_.outputRenamed.raise(path.c_str());
    knownFolders_.insert(path + '\\');
    // Later items beneath the folder as they name it go where it is. The key is the name asked
    // for in the folder it is now in: the folders above may have moved too.
    const std::string::size_type separator = path.rfind('\\');
    const std::string asked =
        path.substr(0, separator + 1) + requested.substr(requested.rfind('\\') + 1);
    if (asked != path) folderNames_.insert({asked, path});
}

}  // namespace engine5
