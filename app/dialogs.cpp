// CONFIRMATION and DESTINATION dialogs and the DESTINATION dialog's folder browser, all
// through the wide calls, so that a folder with any letters shows and comes back whole.
#include "app/dialogs.h"

#include "app/callback_guard.h"
#include "app/destination_check.h"
#include "app/resource_ids.h"
#include "app/start_up.h"
#include "app/system_libraries.h"
#include "errors/generic_exception.h"
#include "io/path.h"
#include "io/system_text.h"
#include "platform/win32.h"

namespace app {

namespace {

bool hasDialog(const char* name) {
    return FindResourceA(GetModuleHandleA(nullptr), name, RT_DIALOG) != nullptr;
}

// A modal dialog answers -1 when Windows cannot show it; only 0 means Cancel.
bool accepted(INT_PTR result) {
    return result != 0;
}

INT_PTR CALLBACK confirmationProcedure(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
    if (message == WM_COMMAND && (wParam == IDOK || wParam == IDCANCEL))
        EndDialog(dialog, wParam == IDOK ? 1 : 0);
    return FALSE;
}

// What the DESTINATION dialog works on while it is open (one modal dialog at a time). The
// folder is kept as the dialog shows it, in UTF-16, and converted once the dialog ends.
struct DestinationDialog {
    io::systemtext::WideString folder;
    CallbackGuard guard;
};
DestinationDialog* openDestination = nullptr;

using io::systemtext::WideString;

// The edit holds at most MAX_PATH_TEXT units (its limit is set when the dialog opens), so
// the text comes back whole.
WideString shownFolder(HWND dialog) {
    WideString shown(MAX_PATH_TEXT + 1, 0);
    const UINT length =
        GetDlgItemTextW(dialog, ID_FOLDER_EDIT, &shown[0], static_cast<int>(shown.size()));
    shown.resize(length);
    return shown;
}

// Opens the browser at the folder it is given in its parameter (a path; empty for none).
// The request goes twice: Wine's browser ignores the first one of a process (its OK then
// answers the desktop) and follows the second; elsewhere the second only repeats the first.
int CALLBACK browserProcedure(HWND browser, UINT message, LPARAM, LPARAM start) {
    if (message == BFFM_INITIALIZED && *reinterpret_cast<const WCHAR*>(start) != L'\0') {
        SendMessageW(browser, BFFM_SETSELECTIONW, TRUE, start);
        SendMessageW(browser, BFFM_SETSELECTIONW, TRUE, start);
    }
    return 0;
}

// Lets the user pick a folder with the shell's folder browser, opened at `folder`; puts the
// picked folder's path into `folder`. False when nothing was picked. The shell libraries are
// loaded here, when the browser is first wanted, from the system folder.
bool browseForFolder(HWND owner, WideString& folder) {
    using BrowseFunction = PIDLIST_ABSOLUTE(WINAPI*)(LPBROWSEINFOW);
    using PathFunction = BOOL(WINAPI*)(PCIDLIST_ABSOLUTE, LPWSTR);
    using FreeFunction = void(WINAPI*)(LPVOID);
    HMODULE shell = loadSystemLibrary("shell32.dll");
    auto browse = systemProcedure<BrowseFunction>(shell, "SHBrowseForFolderW");
    auto pathOf = systemProcedure<PathFunction>(shell, "SHGetPathFromIDListW");
    auto release = systemProcedure<FreeFunction>(loadSystemLibrary("ole32.dll"), "CoTaskMemFree");
    if (browse == nullptr || pathOf == nullptr) return false;

    // The browser can select only a folder that exists; a proposed one usually does not yet.
    const WideString start = io::systemtext::toWideForDisplay(
        browserStartFolder(io::systemtext::fromWide(folder.data(), folder.size())));
    WCHAR displayName[MAX_PATH] = {0};
    const WideString title = io::systemtext::toWideForDisplay(BROWSE_TITLE);
    BROWSEINFOW request{};
    request.hwndOwner = owner;
    request.pidlRoot = nullptr;  // the desktop
    request.pszDisplayName = displayName;
    request.lpszTitle = title.c_str();
    request.ulFlags = BIF_RETURNONLYFSDIRS;
    request.lpfn = browserProcedure;
    request.lParam = reinterpret_cast<LPARAM>(start.c_str());
    PIDLIST_ABSOLUTE picked = browse(&request);
    if (picked == nullptr) return false;
    WCHAR path[MAX_PATH] = {0};
    const bool found = pathOf(picked, path) != FALSE;
    if (found) folder = path;
    if (release != nullptr) release(picked);
    return found;
}

void onBrowse(HWND dialog, DestinationDialog& state) {
    // The browser opens at what the edit shows, typed or proposed; a cancelled browser leaves
    // the typed text as it was.
    WideString shown = shownFolder(dialog);
    if (browseForFolder(dialog, shown)) {
        state.folder = shown;
        SetDlgItemTextW(dialog, ID_FOLDER_EDIT, state.folder.c_str());
    }
    SendMessageW(dialog, DM_SETDEFID, IDOK, 0);
    SetFocus(GetDlgItem(dialog, IDOK));
    SendMessageW(GetDlgItem(dialog, ID_BROWSE_BUTTON), BM_SETSTYLE, BS_PUSHBUTTON, TRUE);
}

// A box owned by the dialog, with the message boxes' caption; answers the button pressed.
int askFrom(HWND dialog, const std::string& text, UINT type) {
    return MessageBoxW(dialog, io::systemtext::toWideForDisplay(text).c_str(),
                       io::systemtext::toWideForDisplay(messageCaption()).c_str(), type);
}

// Whether the folder shown can take the files; otherwise the user has been told why (or
// declined to have it made) and the edit's text is selected, to be typed over.
bool acceptFolder(HWND dialog, const std::string& folder) {
    DestinationCheck check = checkDestination(folder);
    bool ask = check.verdict == DestinationVerdict::Missing;
    if (ask) {
        ask = askFrom(dialog, DESTINATION_CREATE_BEFORE + folder + DESTINATION_CREATE_AFTER,
                      MB_YESNO | MB_ICONQUESTION) == IDYES;
        if (ask) {
            std::string absolute = folder;
            try {
                io::Path::makeAbsolute(absolute);
                io::Path::createDirectory(absolute);
                check = checkDestination(folder);
            } catch (const generic::exception&) {
                check = DestinationCheck{DestinationVerdict::Refused,
                                         DESTINATION_CANNOT_CREATE + folder};
            }
        }
    }
    if (check.verdict == DestinationVerdict::Usable) return true;
    if (check.verdict == DestinationVerdict::Refused)
        askFrom(dialog, check.reason, MB_OK | MB_ICONERROR);
    HWND edit = GetDlgItem(dialog, ID_FOLDER_EDIT);
    SetFocus(edit);
    SendMessageW(edit, EM_SETSEL, 0, -1);
    return false;
}

INT_PTR CALLBACK destinationProcedure(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
    DestinationDialog* state = openDestination;
    if (state == nullptr) return FALSE;
    return state->guard.run(
        [&]() -> INT_PTR {
            if (message == WM_INITDIALOG) {
                // Typing and pasting stop at the limit instead of a cut at OK.
                SendMessageW(GetDlgItem(dialog, ID_FOLDER_EDIT), EM_LIMITTEXT, MAX_PATH_TEXT, 0);
                SetDlgItemTextW(dialog, ID_FOLDER_EDIT, state->folder.c_str());
                // The folder is what the user most likely changes: the edit gets the focus
                // (answering false keeps the dialog manager from moving it to OK).
                SetFocus(GetDlgItem(dialog, ID_FOLDER_EDIT));
            } else if (message == WM_COMMAND && wParam == IDOK) {
                const WideString shown = shownFolder(dialog);
                if (acceptFolder(dialog, io::systemtext::fromWide(shown.data(), shown.size()))) {
                    state->folder = shown;
                    EndDialog(dialog, 1);
                }
            } else if (message == WM_COMMAND && wParam == IDCANCEL) {
                EndDialog(dialog, 0);
            } else if (message == WM_COMMAND && wParam == ID_BROWSE_BUTTON) {
                onBrowse(dialog, *state);
            }
            return FALSE;
        },
        static_cast<INT_PTR>(FALSE));
}

// What the PASSWORD dialog works on while it is open.
struct PasswordDialog {
    bool again = false;
    WideString typed;
    CallbackGuard guard;
};
PasswordDialog* openPassword = nullptr;

INT_PTR CALLBACK passwordProcedure(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
    PasswordDialog* state = openPassword;
    if (state == nullptr) return FALSE;
    return state->guard.run(
        [&]() -> INT_PTR {
            if (message == WM_INITDIALOG) {
                SendMessageW(GetDlgItem(dialog, ID_PASSWORD_EDIT), EM_LIMITTEXT, MAX_PASSWORD_TEXT,
                             0);
                if (state->again) SetDlgItemTextA(dialog, ID_PASSWORD_LABEL, PASSWORD_AGAIN_LABEL);
                // The password is what there is to type: the edit gets the focus.
                SetFocus(GetDlgItem(dialog, ID_PASSWORD_EDIT));
            } else if (message == WM_COMMAND && wParam == IDOK) {
                WideString typed(MAX_PASSWORD_TEXT + 1, 0);
                typed.resize(GetDlgItemTextW(dialog, ID_PASSWORD_EDIT, &typed[0],
                                             static_cast<int>(typed.size())));
                state->typed = typed;
                EndDialog(dialog, 1);
            } else if (message == WM_COMMAND && wParam == IDCANCEL) {
                EndDialog(dialog, 0);
            }
            return FALSE;
        },
        static_cast<INT_PTR>(FALSE));
}

// The LICENSE dialog's text while it is open, in Windows lines.
const WideString* openLicence = nullptr;

INT_PTR CALLBACK licenceProcedure(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
    if (message == WM_INITDIALOG && openLicence != nullptr) {
        SetDlgItemTextW(dialog, ID_LICENSE_TEXT, openLicence->c_str());
        // The focus on "I agree" rather than the text, which would show all selected.
        SetFocus(GetDlgItem(dialog, IDOK));
    } else if (message == WM_COMMAND && (wParam == IDOK || wParam == IDCANCEL)) {
        EndDialog(dialog, wParam == IDOK ? 1 : 0);
    }
    return FALSE;
}

// Resource names are ASCII; the wide dialog calls take them in UTF-16.
WideString resourceName(const char* name) {
    return io::systemtext::toWideForDisplay(name);
}

}  // namespace

std::string browserStartFolder(const std::string& shown) {
    if (shown.empty()) return std::string();
    std::string folder = shown;
    try {
        io::Path::makeAbsolute(folder);
    } catch (const generic::exception&) {
        return std::string();
    }
    while (!io::Path::isDirectory(folder)) {
        if (folder.back() == '\\') folder.pop_back();
        const std::size_t cut = folder.find_last_of('\\');
        // Nothing above "C:" or "\\server": the browser then opens at its own root.
        if (cut == std::string::npos || cut < 2) return std::string();
        // "C:\a" becomes "C:\", a root with its backslash; deeper names lose theirs.
        folder.erase(folder[cut - 1] == ':' ? cut + 1 : cut);
    }
    return folder;
}

bool confirm() {
    if (!hasDialog(CONFIRMATION_DIALOG)) return true;
    return accepted(DialogBoxParamW(GetModuleHandleA(nullptr),
                                    resourceName(CONFIRMATION_DIALOG).c_str(), nullptr,
                                    confirmationProcedure, 0));
}

bool askPassword(bool again, std::optional<std::string>& password) {
    password.reset();
    if (!hasDialog(PASSWORD_DIALOG)) return true;
    PasswordDialog state;
    state.again = again;
    openPassword = &state;
    const INT_PTR result =
        DialogBoxParamW(GetModuleHandleA(nullptr), resourceName(PASSWORD_DIALOG).c_str(), nullptr,
                        passwordProcedure, 0);
    openPassword = nullptr;
    state.guard.rethrowPending();
    if (result == 0) return false;
    if (result == 1) password = io::systemtext::fromWide(state.typed.data(), state.typed.size());
    return true;
}

bool chooseDestination(std::string& folder) {
    if (!hasDialog(DESTINATION_DIALOG)) return true;
    DestinationDialog state{};
    state.folder =
        io::systemtext::toWideForDisplay(io::systemtext::withinWideLength(folder, MAX_PATH_TEXT));
    openDestination = &state;
    INT_PTR result =
        DialogBoxParamW(GetModuleHandleA(nullptr), resourceName(DESTINATION_DIALOG).c_str(),
                        nullptr, destinationProcedure, 0);
    openDestination = nullptr;
    state.guard.rethrowPending();
    if (!accepted(result)) return false;
    folder = io::systemtext::fromWide(state.folder.data(), state.folder.size());
    return true;
}

std::string windowsLines(const std::string& text) {
    std::string lines;
    lines.reserve(text.size() + text.size() / 32);
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) lines += '\r';
        lines += text[i];
    }
    return lines;
}

bool acceptLicence(const std::string& text) {
    if (!hasDialog(LICENSE_DIALOG)) return true;
    const WideString shown = io::systemtext::toWideForDisplay(windowsLines(text));
    openLicence = &shown;
    const INT_PTR result =
        DialogBoxParamW(GetModuleHandleA(nullptr), resourceName(LICENSE_DIALOG).c_str(), nullptr,
                        licenceProcedure, 0);
    openLicence = nullptr;
    return accepted(result);
}

}  // namespace app
