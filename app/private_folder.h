#pragma once
// A folder of this run's own under the temporary folder, for the installer job's private
// extraction: made by a create call that fails when the name exists (never an existing
// folder), and at the end cleared of what this run wrote into it and removed. What another
// program put there stays, and with it the folder; a file still in use is tried again for a
// moment and then left where it is. It does not look outside its folder.

#include <string>
#include <vector>

namespace app {

constexpr char PRIVATE_FOLDER_KIND[] = "Temporary folder";
constexpr char PRIVATE_FOLDER_CANNOT_CREATE[] = "cannot create a folder of its own under ";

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
    const std::string& path() const { return path_; }
    // Takes what the folder holds now as this run's own: call it after the extraction and
    // before anything else is started there. Until then everything in it counts as this run's.
    void claimContents();
    // Deletes the files and folders this run wrote and then the folder itself, each one only
    // when nothing else lies in it. Answers whether the folder is gone. Later calls do nothing.
    bool remove();

private:
    // Adds everything below `folder` to the claim, folders after what they hold.
    void collect(const std::string& folder);

    std::string path_;
    bool claimed_ = false;
    bool removed_ = false;
    std::vector<std::string> files_;
    std::vector<std::string> folders_;  // deepest first
};

}  // namespace app
