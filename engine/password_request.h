#pragma once
// What a reader asks the shell for when an entry is encrypted, through the engine's
// passwordRequest notification: a password for the archive's encrypted entries. The reader
// never shows a window; the shell answers from a dialog, a command-line switch or nothing.

#include <optional>
#include <string>

namespace engine5 {

struct PasswordRequest {
    // True when the password given before does not fit the entry at hand.
    bool again = false;
    // The handler's answer; none when it has no password to give. A handler that answers
    // false (Cancel) stops the extraction.
    std::optional<std::string> password;
};

}  // namespace engine5
