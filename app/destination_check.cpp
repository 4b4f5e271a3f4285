// See destination_check.h.
#include "app/destination_check.h"

#include "errors/generic_exception.h"
#include "io/file_name_calls.h"
#include "io/path.h"
#include "platform/win32.h"

namespace app {

namespace {

// Characters no file or folder name may hold; a colon only as a drive's ("C:").
bool hasRefusedCharacter(const std::string& folder) {
    for (std::size_t i = 0; i < folder.size(); ++i) {
        const auto c = static_cast<unsigned char>(folder[i]);
        if (c < 0x20 || c == '<' || c == '>' || c == '"' || c == '|' || c == '?' || c == '*')
            return true;
        const bool driveLetter = i == 1 && ((folder[0] >= 'A' && folder[0] <= 'Z') ||
                                            (folder[0] >= 'a' && folder[0] <= 'z'));
        if (c == ':' && !driveLetter) return true;
    }
    return false;
}

// Creates and deletes a file of a free name in `folder`: what the extraction will do first.
bool canCreateFileIn(const std::string& folder) {
    const std::string base =
        folder + (folder.empty() || folder.back() == '\\' || folder.back() == '/' ? "" : "\\") +
        "~zipsfx-check";
    for (char attempt = '0'; attempt <= '9'; ++attempt) {
        const std::string name = base + attempt + ".tmp";
        HANDLE file = io::filenamecalls::createFile(name, GENERIC_WRITE, 0, CREATE_NEW,
                                                    FILE_ATTRIBUTE_NORMAL);
        if (file != INVALID_HANDLE_VALUE) {
            CloseHandle(file);
            io::filenamecalls::deleteFile(name);
            return true;
        }
        // Only a name that is taken is worth another try.
        if (GetLastError() != ERROR_FILE_EXISTS && GetLastError() != ERROR_ALREADY_EXISTS)
            return false;
    }
    return false;
}

DestinationCheck refused(const std::string& reason) {
    return DestinationCheck{DestinationVerdict::Refused, reason};
}

}  // namespace

std::optional<MissingVariable> missingVariable(const std::string& text) {
    std::size_t opening = text.find('%');
    while (opening != std::string::npos) {
        const std::size_t closing = text.find('%', opening + 1);
        if (closing == std::string::npos) return std::nullopt;
        if (closing == opening + 1) {
            opening = closing;
            continue;
        }
        const std::string reference = text.substr(opening, closing - opening + 1);
        const std::optional<std::string> value =
            io::filenamecalls::expandEnvironmentStrings(reference);
        if (!value || *value == reference) return MissingVariable{reference, false};
        if (value->empty()) return MissingVariable{reference, true};
        opening = text.find('%', closing + 1);
    }
    return std::nullopt;
}

DestinationCheck checkDestination(const std::string& folder) {
    if (folder.find_first_not_of(" \t") == std::string::npos) return refused(DESTINATION_EMPTY);
    if (hasRefusedCharacter(folder)) return refused(DESTINATION_BAD_CHARACTERS + folder);
    if (const std::optional<MissingVariable> missing = missingVariable(folder))
        return refused(DESTINATION_UNSET_VARIABLE + missing->reference);
    std::string absolute = folder;
    try {
        io::Path::makeAbsolute(absolute);
    } catch (const generic::exception&) {
        return refused(DESTINATION_BAD_CHARACTERS + folder);
    }
    if (!io::Path::exists(absolute)) return DestinationCheck{DestinationVerdict::Missing, {}};
    if (!io::Path::isDirectory(absolute)) return refused(DESTINATION_IS_FILE + folder);
    if (!canCreateFileIn(absolute)) return refused(DESTINATION_NOT_WRITABLE + folder);
    return DestinationCheck{};
}

}  // namespace app
