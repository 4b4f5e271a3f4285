// Inert window calls of the stand-in (see gui.h).
#include "platform/posix/gui.h"

#include <cstdio>
#include <string>

#include "platform/posix/last_error.h"
#include "platform/utf.h"

namespace {

// What Windows reports when a window cannot be created or a handle names no window.
constexpr DWORD ERROR_INVALID_WINDOW_HANDLE_CODE = 1400;

// Sets the thread's last error and hands `result` straight back, so a call can fail in one return
// statement. Callers name the type because a bare nullptr or 0 would be deduced as its own type,
// not the handle or integer the call returns.
template <typename Result>
Result noWindow(Result result) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE_CODE);
    return result;
}

}  // namespace

// The dialog procedure never runs, so no WM_INITDIALOG arrives and nothing reads the init
// parameter.
INT_PTR DialogBoxParamA(HINSTANCE, LPCSTR, HWND, DLGPROC, LPARAM) {
    return noWindow<INT_PTR>(-1);
}

HWND CreateDialogParamA(HINSTANCE, LPCSTR, HWND, DLGPROC, LPARAM) {
    return noWindow<HWND>(nullptr);
}

BOOL EndDialog(HWND, INT_PTR) {
    return noWindow<BOOL>(FALSE);
}

HWND GetDlgItem(HWND, int) {
    return noWindow<HWND>(nullptr);
}

BOOL SetDlgItemTextA(HWND, int, LPCSTR) {
    return noWindow<BOOL>(FALSE);
}

UINT GetDlgItemTextA(HWND, int, LPSTR text, int size) {
    // A caller that ignores the returned length still finds an empty string; a size of 0 leaves no
    // room even for the terminator, so nothing is written.
    if (text != nullptr && size > 0) text[0] = '\0';
    return noWindow<UINT>(0);
}

LRESULT SendMessageA(HWND, UINT, WPARAM, LPARAM) {
    return noWindow<LRESULT>(0);
}

HWND SetFocus(HWND) {
    return noWindow<HWND>(nullptr);
}

BOOL ShowWindow(HWND, int) {
    return noWindow<BOOL>(FALSE);
}

BOOL DestroyWindow(HWND) {
    return noWindow<BOOL>(FALSE);
}

BOOL GetClientRect(HWND, LPRECT rect) {
    // A caller that skips the result check works with width and height 0 instead of uninitialised
    // values.
    if (rect != nullptr) *rect = RECT{0, 0, 0, 0};
    return noWindow<BOOL>(FALSE);
}

HWND CreateWindowExA(DWORD, LPCSTR, LPCSTR, DWORD, int, int, int, int, HWND, HMENU, HINSTANCE,
                     LPVOID) {
    return noWindow<HWND>(nullptr);
}

// FALSE here means an empty queue, not a failure, so the last error stays as it was and a loop
// that drains messages ends at once. The message structure is left unwritten.
BOOL PeekMessageA(LPMSG, HWND, UINT, UINT, UINT) {
    return FALSE;
}

BOOL TranslateMessage(const MSG*) {
    return FALSE;
}

LRESULT DispatchMessageA(const MSG*) {
    return 0;
}

HICON LoadIconA(HINSTANCE, LPCSTR) {
    return noWindow<HICON>(nullptr);
}

UINT_PTR SetClassLongPtrA(HWND, int, LONG_PTR) {
    return noWindow<UINT_PTR>(0);
}

int MessageBoxA(HWND, LPCSTR text, LPCSTR caption, UINT) {
    std::fprintf(stderr, "%s: %s\n", caption != nullptr ? caption : "",
                 text != nullptr ? text : "");
    // The type argument is ignored, so a box that also offers Cancel is answered with OK too.
    return IDOK;
}

HDC GetDC(HWND) {
    return noWindow<HDC>(nullptr);
}

int ReleaseDC(HWND, HDC) {
    return 0;
}

INT_PTR DialogBoxParamW(HINSTANCE, LPCWSTR, HWND, DLGPROC, LPARAM) {
    return noWindow<INT_PTR>(-1);
}

HWND CreateDialogParamW(HINSTANCE, LPCWSTR, HWND, DLGPROC, LPARAM) {
    return noWindow<HWND>(nullptr);
}

BOOL SetDlgItemTextW(HWND, int, LPCWSTR) {
    return noWindow<BOOL>(FALSE);
}

UINT GetDlgItemTextW(HWND, int, LPWSTR text, int size) {
    if (text != nullptr && size > 0) text[0] = 0;
    return noWindow<UINT>(0);
}

LRESULT SendMessageW(HWND, UINT, WPARAM, LPARAM) {
    return noWindow<LRESULT>(0);
}

BOOL PeekMessageW(LPMSG, HWND, UINT, UINT, UINT) {
    return FALSE;
}

LRESULT DispatchMessageW(const MSG*) {
    return 0;
}

int MessageBoxW(HWND owner, LPCWSTR text, LPCWSTR caption, UINT type) {
    // The converted strings are temporaries that live until the whole call has returned, so the
    // pointers stay valid while MessageBoxA prints.
    return MessageBoxA(owner, utf::fromTerminatedUtf16(text).c_str(),
                       utf::fromTerminatedUtf16(caption).c_str(), type);
}
