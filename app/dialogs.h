#pragma once
// The two modal dialogs shown before extraction: CONFIRMATION (go on or not) and DESTINATION
// (where to extract, with a folder browser), and PASSWORD, shown during extraction when an
// encrypted entry needs one. A dialog whose resource is missing, or that Windows cannot show,
// counts as accepted (PASSWORD then gives no password).

#include <optional>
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

// The label of the PASSWORD dialog when the password given before does not fit.
const char* const PASSWORD_AGAIN_LABEL = "Wrong password. Password of the encrypted files:";
// The longest password the edit takes, in UTF-16 units.
constexpr int MAX_PASSWORD_TEXT = 256;

// Asks for the password (`again`: the last one did not fit). False only when the user chose
// Cancel; otherwise `password` holds what was typed (UTF-8), or nothing when the dialog could
// not be shown.
bool askPassword(bool again, std::optional<std::string>& password);

// The text with every line ending in CR LF, as a multi-line edit shows lines: LF alone
// becomes CR LF, CR LF stays.
std::string windowsLines(const std::string& text);

// Shows the licence `text` (UTF-8) in the LICENSE dialog. False only when the user chose
// Cancel; true for "I agree", or when the stub has no such dialog or Windows cannot show it.
bool acceptLicence(const std::string& text);

}  // namespace app
