// CONFIRMATION and DESTINATION dialogs and the DESTINATION dialog's folder browser, all
// through the wide calls, so that a folder with any letters shows and comes back whole.
#include "app/dialogs.h"

#include "app/callback_guard.h"
#include "app/resource_ids.h"
#include "app/system_libraries.h"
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

void showFolder(HWND dialog, const DestinationDialog& state) {
    SetDlgItemTextW(dialog, ID_FOLDER_EDIT, state.folder.c_str());
}

// Lets the user pick a folder with the shell's folder browser; keeps its path as the folder
// when one was picked. The shell libraries are loaded only now, from the system folder.
void browseForFolder(HWND owner, io::systemtext::WideString& folder) {
    using BrowseFunction = PIDLIST_ABSOLUTE(WINAPI*)(LPBROWSEINFOW);
    using PathFunction = BOOL(WINAPI*)(PCIDLIST_ABSOLUTE, LPWSTR);
    using FreeFunction = void(WINAPI*)(LPVOID);
    HMODULE shell = loadSystemLibrary("shell32.dll");
    auto browse = systemProcedure<BrowseFunction>(shell, "SHBrowseForFolderW");
    auto pathOf = systemProcedure<PathFunction>(shell, "SHGetPathFromIDListW");
    auto release = systemProcedure<FreeFunction>(loadSystemLibrary("ole32.dll"), "CoTaskMemFree");
    if (browse == nullptr || pathOf == nullptr) return;

    WCHAR displayName[MAX_PATH] = {0};
    const io::systemtext::WideString title = io::systemtext::toWideForDisplay(BROWSE_TITLE);
    BROWSEINFOW request{};
    request.hwndOwner = owner;
    request.pidlRoot = nullptr;  // the desktop
    request.pszDisplayName = displayName;
    request.lpszTitle = title.c_str();
    request.ulFlags = BIF_RETURNONLYFSDIRS;
    PIDLIST_ABSOLUTE picked = browse(&request);
    if (picked == nullptr) return;
    WCHAR path[MAX_PATH] = {0};
    if (pathOf(picked, path)) folder = path;
    if (release != nullptr) release(picked);
}

void onBrowse(HWND dialog, DestinationDialog& state) {
    browseForFolder(dialog, state.folder);
    // Whatever was typed since the last OK or Browse gives way to the kept folder.
    showFolder(dialog, state);
    SendMessageW(dialog, DM_SETDEFID, IDOK, 0);
    SetFocus(GetDlgItem(dialog, IDOK));
    SendMessageW(GetDlgItem(dialog, ID_BROWSE_BUTTON), BM_SETSTYLE, BS_PUSHBUTTON, TRUE);
}

void acceptFolder(HWND dialog, DestinationDialog& state) {
    WCHAR typed[MAX_PATH] = {0};
    const UINT length = GetDlgItemTextW(dialog, ID_FOLDER_EDIT, typed, MAX_PATH);
    state.folder.assign(typed, length);
}

INT_PTR CALLBACK destinationProcedure(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
    DestinationDialog* state = openDestination;
    if (state == nullptr) return FALSE;
    return state->guard.run(
        [&]() -> INT_PTR {
            if (message == WM_INITDIALOG) {
                showFolder(dialog, *state);
            } else if (message == WM_COMMAND && wParam == IDOK) {
                acceptFolder(dialog, *state);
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

// Resource names are ASCII; the wide dialog calls take them in UTF-16.
io::systemtext::WideString resourceName(const char* name) {
    return io::systemtext::toWideForDisplay(name);
}

}  // namespace

bool confirm() {
    if (!hasDialog(CONFIRMATION_DIALOG)) return true;
    return accepted(DialogBoxParamW(GetModuleHandleA(nullptr),
                                    resourceName(CONFIRMATION_DIALOG).c_str(), nullptr,
                                    confirmationProcedure, 0));
}

bool chooseDestination(std::string& folder) {
    if (!hasDialog(DESTINATION_DIALOG)) return true;
    DestinationDialog state{};
    state.folder = io::systemtext::toWideForDisplay(
        io::systemtext::withinWideLength(folder, MAX_PATH_TEXT));
    openDestination = &state;
    INT_PTR result = DialogBoxParamW(GetModuleHandleA(nullptr),
                                     resourceName(DESTINATION_DIALOG).c_str(), nullptr,
                                     destinationProcedure, 0);
    openDestination = nullptr;
    state.guard.rethrowPending();
    if (!accepted(result)) return false;
    folder = io::systemtext::fromWide(state.folder.data(), state.folder.size());
    return true;
}

}  // namespace app
