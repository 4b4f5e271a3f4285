#pragma once
// Whether a folder the user typed into the DESTINATION dialog can take the files: checked when
// OK is pressed, so that the dialog can say why and stay open instead of a run that fails
// afterwards.

#include <optional>
#include <string>

namespace app {

enum class DestinationVerdict {
    Usable,   // an existing folder in which a file could be created
    Missing,  // a well-formed name of no existing file or folder: made when the user agrees
    Refused,  // `reason` says why
};

struct DestinationCheck {
    DestinationVerdict verdict = DestinationVerdict::Usable;
    std::string reason;  // for Refused: the sentence the user is shown, naming the folder
};

const char* const DESTINATION_EMPTY = "Enter the folder to extract the files to.";
const char* const DESTINATION_BAD_CHARACTERS =
    "A folder name cannot contain the characters < > \" | ? *, control characters or a colon "
    "other than the drive's: ";
const char* const DESTINATION_UNSET_VARIABLE =
    "The folder names an environment variable that is not set: ";
const char* const DESTINATION_IS_FILE = "This is a file, not a folder: ";
const char* const DESTINATION_NOT_WRITABLE = "Files cannot be created in this folder: ";
// The question before a missing folder is made: the two parts around its name.
const char* const DESTINATION_CREATE_BEFORE = "The folder ";
const char* const DESTINATION_CREATE_AFTER = " does not exist. Create it?";
const char* const DESTINATION_CANNOT_CREATE = "The folder cannot be created: ";

// The first %NAME% reference of `text` whose variable is not set, or (`empty` true) is set to
// the empty text; nothing when every reference stands for something. Pairs are taken as the
// expansion takes them, from the left; "%%" names nothing, and its second sign may open the
// next reference.
struct MissingVariable {
    std::string reference;
    bool empty = false;
};
std::optional<MissingVariable> missingVariable(const std::string& text);

// Checks `folder` (UTF-8, as typed; relative to the current folder when not absolute) in this
// order: empty, characters Windows refuses, an unset variable, a file, missing, a folder in
// which a file cannot be created (a temporary file is created and deleted to find out).
DestinationCheck checkDestination(const std::string& folder);

}  // namespace app
