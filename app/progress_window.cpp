// The progress window and the bar inside it.
#include "app/progress_window.h"

#include "app/resource_ids.h"
#include "app/system_libraries.h"
#include "errors/corvalt5_exception.h"

namespace app {

engine5::Value<bool> cancelRequested{false};

namespace {

// The bar shows whole percent.
constexpr std::uint32_t BAR_RANGE = 100;

constexpr char PROGRESS_BAR_TEXT[] = "PROGRESS";

HINSTANCE ownModule() {
    return GetModuleHandleA(nullptr);
}

INT_PTR CALLBACK progressProcedure(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
    if (message == WM_INITDIALOG) {
        // The class icon, which every dialog of the process shares.
        HICON icon = LoadIconA(ownModule(), ICON_NAME);
        SetClassLongPtrA(dialog, GCLP_HICON, reinterpret_cast<LONG_PTR>(icon));
    } else if (message == WM_COMMAND && wParam == IDCANCEL) {
        // The window stays open; the next progress report ends the run.
        cancelRequested.set(true);
    }
    return FALSE;
}

// The bar's window class lives in the common controls library, which is loaded only here.
void registerBarClass() {
    using InitFunction = BOOL(WINAPI*)(const INITCOMMONCONTROLSEX*);
    auto initialise = systemProcedure<InitFunction>(loadSystemLibrary("comctl32.dll"),
                                                    "InitCommonControlsEx");
    if (initialise == nullptr) return;
    INITCOMMONCONTROLSEX classes{};
    classes.dwSize = sizeof classes;
    classes.dwICC = ICC_PROGRESS_CLASS;
    initialise(&classes);
}

}  // namespace

ProgressWindow& progressWindow() {
    static ProgressWindow window;
    return window;
}

void ProgressWindow::show() {
    if (FindResourceA(ownModule(), PROGRESS_DIALOG, RT_DIALOG) == nullptr) return;
    dialog_ = CreateDialogParamA(ownModule(), PROGRESS_DIALOG, nullptr, progressProcedure, 0);
    if (dialog_ == nullptr) throw corvalt5::exception::Evacuation();
    ShowWindow(dialog_, SW_SHOW);
    cancelRequested.set(false);
}

void ProgressWindow::createBar(std::uint32_t total) {
    scale_ = total / BAR_RANGE;
    if (scale_ == 0) scale_ = 1;
    if (dialog_ == nullptr) return;
    registerBarClass();
    // The bar is a child of the placeholder static, covering its client area.
    HWND place = GetDlgItem(dialog_, ID_BAR_PLACE);
    RECT area{};
    GetClientRect(place, &area);
    bar_ = CreateWindowExA(0, PROGRESS_CLASSA, PROGRESS_BAR_TEXT, WS_CHILD | WS_VISIBLE,
                           area.left, area.top, area.right - area.left, area.bottom - area.top,
                           place, reinterpret_cast<HMENU>(static_cast<UINT_PTR>(ID_PROGRESS_BAR)),
                           ownModule(), nullptr);
    SendMessageA(bar_, PBM_SETRANGE, 0, MAKELPARAM(0, BAR_RANGE));
}

bool ProgressWindow::step(std::uint32_t position) {
    if (cancelRequested.read()) return false;
    if (position != 0 && bar_ != nullptr) SendMessageA(bar_, PBM_SETPOS, position / scale_, 0);
    dispatchWaitingMessages();
    return true;
}

void ProgressWindow::dispatchWaitingMessages() {
    // No dialog keyboard handling on purpose: Escape does not press Cancel, a click does.
    MSG message;
    while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&message);
        DispatchMessageA(&message);
    }
}

void ProgressWindow::showItem(const std::string& text) {
    if (dialog_ != nullptr) SetDlgItemTextA(dialog_, ID_ITEM_NAME, text.c_str());
}

void ProgressWindow::destroy() {
    if (dialog_ != nullptr) DestroyWindow(dialog_);
    dialog_ = nullptr;
    bar_ = nullptr;
}

}  // namespace app
