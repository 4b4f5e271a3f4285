#pragma once
// A folder of this run's own under the temporary folder, for the installer job's private
// extraction: made by a create call that fails when the name exists (never an existing
// folder), and at the end cleared of what this run wrote into it and removed. What another
// program put there stays, and with it the folder; a file still in use is tried again for a
// moment and then left where it is. It does not look outside its folder: every file and folder
// is known by its identity (volume and file index) from the moment it is taken as this run's,
// and only a file of that identity is deleted, through a handle opened on the name itself, so
// a folder replaced by a link or junction (or by anything else) is never followed, and a link
// that counts as this run's goes as a link, never with what it points to.

#include <string>
#include <vector>

namespace app {

const char* const PRIVATE_FOLDER_KIND = "Temporary folder";
const char* const PRIVATE_FOLDER_CANNOT_CREATE = "cannot create a folder of its own under ";

// Which file a name stood for when it was taken as this run's: the volume's serial number and
// the file's index on it, as GetFileInformationByHandle answers them.
struct FileIdentity {
    unsigned long volume = 0;
    unsigned long indexHigh = 0;
    unsigned long indexLow = 0;
    bool operator==(const FileIdentity& other) const {
        return volume == other.volume && indexHigh == other.indexHigh && indexLow == other.indexLow;
    }
};

class PrivateFolder {
public:
    // Creates the folder; throws generic::exception of PRIVATE_FOLDER_KIND when no fresh name
    // can be created under the temporary folder.
    PrivateFolder();
    // Removes what this run wrote (see remove()); never throws.
    ~PrivateFolder();
    PrivateFolder(const PrivateFolder&) = delete;
    PrivateFolder& operator=(const PrivateFolder&) = delete;

    // The folder, without a trailing backslash.
    const std::string& path() const { return root_.path; }
    // Takes what the folder holds now as this run's own: call it after the extraction and
    // before anything else is started there. Until then everything in it counts as this run's.
    void claimContents();
    // Deletes the files and folders this run wrote and then the folder itself, each one only
    // when nothing else lies in it. Answers whether the folder is gone. Later calls do nothing.
    // With `scheduleTheRest`, a file of this run that stays (in use) is given to the system to
    // delete at the next restart, and then the folders of this run that stay with it; each
    // is noted in leftBehind().
    bool remove(bool scheduleTheRest = false);

    // What remove() could not delete but asked the system to delete at the next restart, or
    // could not ask for (that needs administrator rights).
    struct LeftBehind {
        std::string path;
        bool scheduled;
    };
    const std::vector<LeftBehind>& leftBehind() const { return leftBehind_; }

private:
    struct Owned {
        std::string path;
        FileIdentity identity;
    };

    // Adds everything below `folder` to the claim, folders after what they hold; a link goes
    // in as a file of its own, and nothing below it is looked at.
    void collect(const Owned& folder);

    Owned root_;
    bool claimed_ = false;
    bool removed_ = false;
    std::vector<Owned> files_;    // and links
    std::vector<Owned> folders_;  // deepest first
    std::vector<LeftBehind> leftBehind_;

    // Asks for `owned` to be deleted at the next restart when it is still this run's.
    void scheduleDeletion(const Owned& owned);
};

}  // namespace app
