#pragma once
// The two modal dialogs shown before extraction: CONFIRMATION (go on or not) and DESTINATION
// (where to extract, with a folder browser). A dialog whose resource is missing, or that
// Windows cannot show, counts as accepted.

#include <string>

#include "io/path.h"

namespace app {

// The longest folder text: the limit of output paths, in UTF-16 units. The DESTINATION
// dialog's edit takes no more, so that nothing the user typed is cut when it closes.
constexpr std::size_t MAX_PATH_TEXT = io::Path::MAX_OUTPUT_PATH;

const char* const BROWSE_TITLE = "Select destination folder:";

// The folder the folder browser opens at for the text `shown`: that folder made absolute when
// it exists, else the nearest existing folder above it ("C:\Tools\New" gives "C:\Tools"), or
// empty when there is none.
std::string browserStartFolder(const std::string& shown);

// False only when the user chose Cancel.
bool confirm();

// Shows `folder` (UTF-8) as the proposal. True with `folder` holding the accepted text (at
// most MAX_PATH_TEXT UTF-16 units); false when the user chose Cancel, leaving `folder` as it
// was.
bool chooseDestination(std::string& folder);

}  // namespace app
