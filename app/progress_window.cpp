// The progress window and the bar inside it.
#include "app/progress_window.h"

#include "app/path_ellipsis.h"
#include "app/resource_ids.h"
#include "app/system_libraries.h"
#include "errors/corvalt5_exception.h"
#include "io/system_text.h"

namespace app {

engine5::Value<bool> cancelRequested{false};

namespace {

const char* const PROGRESS_BAR_TEXT = "PROGRESS";

// Pixels kept free at the item name's right edge, so the last character is never clipped.
constexpr long ITEM_TEXT_MARGIN = 2;

// Each look at the message queue asks the system (under Wine, a round trip to its server),
// which costs more than writing a small file: the queue is looked at no more often than
// this, quicker than a click needs to feel answered and than a repaint needs to look smooth.
constexpr DWORD DISPATCH_INTERVAL_MS = 20;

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
    auto initialise =
        systemProcedure<InitFunction>(loadSystemLibrary("comctl32.dll"), "InitCommonControlsEx");
    if (initialise == nullptr) return;
    INITCOMMONCONTROLSEX classes{};
    classes.dwSize = sizeof classes;
    classes.dwICC = ICC_PROGRESS_CLASS;
    initialise(&classes);
}

// `path` shortened in its middle to the width of `control`, measured in the control's own
// font; whole when the control gives no size to measure against or the text cannot be
// measured. The graphics library is not imported (a copy planted beside the stub would be
// loaded): it is loaded from the system folder when first needed.
std::string fittedToControl(HWND control, const std::string& path) {
    using SelectFunction = HGDIOBJ(WINAPI*)(HDC, HGDIOBJ);
    using ExtentFunction = BOOL(WINAPI*)(HDC, LPCWSTR, int, SIZE*);
    static HMODULE graphics = loadSystemLibrary("gdi32.dll");
    static auto select = systemProcedure<SelectFunction>(graphics, "SelectObject");
    static auto extent = systemProcedure<ExtentFunction>(graphics, "GetTextExtentPoint32W");
    RECT area{};
    GetClientRect(control, &area);
    if (area.right <= area.left || select == nullptr || extent == nullptr) return path;
    HDC context = GetDC(control);
    if (context == nullptr) return path;
    HGDIOBJ previous =
        select(context, reinterpret_cast<HGDIOBJ>(SendMessageA(control, WM_GETFONT, 0, 0)));
    const auto measure = [context](const std::string& part) {
        SIZE size{};
        const io::systemtext::WideString wide = io::systemtext::toWideForDisplay(part);
        extent(context, wide.c_str(), static_cast<int>(wide.size()), &size);
        return static_cast<long>(size.cx);
    };
    std::string fitted = shortenPath(path, area.right - area.left - ITEM_TEXT_MARGIN, measure);
    select(context, previous);
    ReleaseDC(control, context);
    return fitted;
}

}  // namespace

ProgressWindow& progressWindow() {
    static ProgressWindow window;
    return window;
}

void ProgressWindow::show() {
    if (FindResourceA(ownModule(), PROGRESS_DIALOG, RT_DIALOG) == nullptr) return;
    // The wide form: the item names it shows may hold any letter.
    dialog_ =
        CreateDialogParamW(ownModule(), io::systemtext::toWideForDisplay(PROGRESS_DIALOG).c_str(),
                           nullptr, progressProcedure, 0);
    if (dialog_ == nullptr) generic::raise<corvalt5::exception::Evacuation>();
    dispatched_ = false;
    ShowWindow(dialog_, SW_SHOW);
    cancelRequested.set(false);
}

void ProgressWindow::createBar(std::uint64_t total) {
    scale_ = BarScale(total);
    if (dialog_ == nullptr) return;
    registerBarClass();
    // The bar is a child of the placeholder static, covering its client area.
    HWND place = GetDlgItem(dialog_, ID_BAR_PLACE);
    RECT area{};
    GetClientRect(place, &area);
    bar_ = CreateWindowExA(0, PROGRESS_CLASSA, PROGRESS_BAR_TEXT, WS_CHILD | WS_VISIBLE, area.left,
                           area.top, area.right - area.left, area.bottom - area.top, place,
                           reinterpret_cast<HMENU>(static_cast<UINT_PTR>(ID_PROGRESS_BAR)),
                           ownModule(), nullptr);
    SendMessageA(bar_, PBM_SETRANGE, 0, MAKELPARAM(0, BarScale::UNITS));
}

bool ProgressWindow::step(std::uint32_t position) {
    if (cancelRequested.read()) return false;
    // Each value is sent once: a repaint for every report slows a large payload down.
    const std::optional<std::uint32_t> units = scale_.update(position);
    if (units && bar_ != nullptr) SendMessageA(bar_, PBM_SETPOS, *units, 0);
    dispatchWaitingMessages();
    return true;
}

void ProgressWindow::dispatchWaitingMessages() {
    // Without the window no message of this run waits (a quiet run shows none).
    if (dialog_ == nullptr) return;
    const DWORD now = GetTickCount();
    if (dispatched_ && now - lastDispatch_ < DISPATCH_INTERVAL_MS) return;
    dispatched_ = true;
    lastDispatch_ = now;
    // No dialog keyboard handling on purpose: Escape does not press Cancel, a click does.
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
}

void ProgressWindow::showItem(const std::string& text) {
    if (dialog_ == nullptr) return;
    const std::string fitted = fittedToControl(GetDlgItem(dialog_, ID_ITEM_NAME), text);
    SetDlgItemTextW(dialog_, ID_ITEM_NAME, io::systemtext::toWideForDisplay(fitted).c_str());
}

void ProgressWindow::destroy() {
    if (dialog_ != nullptr) DestroyWindow(dialog_);
    dialog_ = nullptr;
    bar_ = nullptr;
}

}  // namespace app
