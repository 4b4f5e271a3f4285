// CONFIRMATION and DESTINATION dialogs and the DESTINATION dialog's folder browser.
#include "app/dialogs.h"

#include <cstring>

#include "app/callback_guard.h"
#include "app/resource_ids.h"
#include "app/system_libraries.h"
#include "errors/generic_exception.h"
#include "io/path.h"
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

// What the DESTINATION dialog works on while it is open (one modal dialog at a time).
struct DestinationDialog {
    char folder[MAX_PATH];
    CallbackGuard guard;
};
DestinationDialog* openDestination = nullptr;

// Opens the browser at the folder it is given in its parameter (a path; empty for none).
// The request goes twice: Wine's browser ignores the first one of a process (its OK then
// answers the desktop) and follows the second; elsewhere the second only repeats the first.
int CALLBACK browserProcedure(HWND browser, UINT message, LPARAM, LPARAM start) {
    if (message == BFFM_INITIALIZED && *reinterpret_cast<const char*>(start) != '\0') {
        SendMessageA(browser, BFFM_SETSELECTIONA, TRUE, start);
        SendMessageA(browser, BFFM_SETSELECTIONA, TRUE, start);
    }
    return 0;
}

// Lets the user pick a folder with the shell's folder browser, opened at `folder`; copies the
// picked folder's path into `folder`. False when nothing was picked. The shell libraries are
// loaded only now, from the system folder.
bool browseForFolder(HWND owner, char (&folder)[MAX_PATH]) {
    using BrowseFunction = PIDLIST_ABSOLUTE(WINAPI*)(LPBROWSEINFOA);
    using PathFunction = BOOL(WINAPI*)(PCIDLIST_ABSOLUTE, LPSTR);
    using FreeFunction = void(WINAPI*)(LPVOID);
    HMODULE shell = loadSystemLibrary("shell32.dll");
    auto browse = systemProcedure<BrowseFunction>(shell, "SHBrowseForFolderA");
    auto pathOf = systemProcedure<PathFunction>(shell, "SHGetPathFromIDListA");
    auto release = systemProcedure<FreeFunction>(loadSystemLibrary("ole32.dll"), "CoTaskMemFree");
    if (browse == nullptr || pathOf == nullptr) return false;

    // The browser can select only a folder that exists; a proposed one usually does not yet.
    const std::string start = browserStartFolder(folder);
    char displayName[MAX_PATH] = "";
    BROWSEINFOA request{};
    request.hwndOwner = owner;
    request.pidlRoot = nullptr;  // the desktop
    request.pszDisplayName = displayName;
    request.lpszTitle = BROWSE_TITLE;
    request.ulFlags = BIF_RETURNONLYFSDIRS;
    request.lpfn = browserProcedure;
    request.lParam = reinterpret_cast<LPARAM>(start.c_str());
    PIDLIST_ABSOLUTE picked = browse(&request);
    if (picked == nullptr) return false;
    char path[MAX_PATH] = "";
    const bool found = pathOf(picked, path) != FALSE;
    if (found) std::memcpy(folder, path, sizeof folder);
    if (release != nullptr) release(picked);
    return found;
}

void onBrowse(HWND dialog, DestinationDialog& state) {
    // The browser opens at what the edit shows, typed or proposed; a cancelled browser leaves
    // the typed text as it was.
    char shown[MAX_PATH] = "";
    GetDlgItemTextA(dialog, ID_FOLDER_EDIT, shown, MAX_PATH);
    if (browseForFolder(dialog, shown)) {
        std::memcpy(state.folder, shown, sizeof state.folder);
        SetDlgItemTextA(dialog, ID_FOLDER_EDIT, state.folder);
    }
    SendMessageA(dialog, DM_SETDEFID, IDOK, 0);
    SetFocus(GetDlgItem(dialog, IDOK));
    SendMessageA(GetDlgItem(dialog, ID_BROWSE_BUTTON), BM_SETSTYLE, BS_PUSHBUTTON, TRUE);
}

INT_PTR CALLBACK destinationProcedure(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
    DestinationDialog* state = openDestination;
    if (state == nullptr) return FALSE;
    return state->guard.run(
        [&]() -> INT_PTR {
            if (message == WM_INITDIALOG) {
                SetDlgItemTextA(dialog, ID_FOLDER_EDIT, state->folder);
                // The folder is what the user most likely changes: the edit gets the focus
                // (answering false keeps the dialog manager from moving it to OK).
                SetFocus(GetDlgItem(dialog, ID_FOLDER_EDIT));
            } else if (message == WM_COMMAND && wParam == IDOK) {
                GetDlgItemTextA(dialog, ID_FOLDER_EDIT, state->folder, MAX_PATH);
                EndDialog(dialog, 1);
            } else if (message == WM_COMMAND && wParam == IDCANCEL) {
                EndDialog(dialog, 0);
            } else if (message == WM_COMMAND && wParam == ID_BROWSE_BUTTON) {
                onBrowse(dialog, *state);
            }
            return FALSE;
        },
        static_cast<INT_PTR>(FALSE));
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
    return accepted(DialogBoxParamA(GetModuleHandleA(nullptr), CONFIRMATION_DIALOG, nullptr,
                                    confirmationProcedure, 0));
}

bool chooseDestination(std::string& folder) {
    if (!hasDialog(DESTINATION_DIALOG)) return true;
    DestinationDialog state{};
    std::strncpy(state.folder, folder.c_str(), MAX_PATH_TEXT);
    openDestination = &state;
    INT_PTR result = DialogBoxParamA(GetModuleHandleA(nullptr), DESTINATION_DIALOG, nullptr,
                                     destinationProcedure, 0);
    openDestination = nullptr;
    state.guard.rethrowPending();
    if (!accepted(result)) return false;
    folder = state.folder;
    return true;
}

}  // namespace app
