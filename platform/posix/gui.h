#pragma once
// Window, dialog, common-control and shell-browser declarations of the stand-in. A POSIX
// program cannot show a Win32 window: dialog calls fail the way Windows reports a dialog it
// cannot create (modal: -1, modeless: null), control calls do nothing, the message queue is
// always empty, and a message box prints its caption and text to standard error.

#include "platform/posix/module.h"
#include "platform/posix/types.h"

// All the handle types are the same void*, so the compiler does not catch one kind passed for
// another, and overloads cannot tell them apart.
typedef void* HWND;
typedef void* HICON;
typedef void* HMENU;
typedef void* HDC;
typedef void* HGDIOBJ;

struct SIZE {
    LONG cx;
    LONG cy;
};
typedef INT_PTR (*DLGPROC)(HWND, UINT, WPARAM, LPARAM);

struct POINT {
    LONG x;
    LONG y;
};

// In Win32 right and bottom lie just outside the area, so the width is right - left: left 10 and
// right 110 make 100.
struct RECT {
    LONG left;
    LONG top;
    LONG right;
    LONG bottom;
};
typedef RECT* LPRECT;

struct MSG {
    HWND hwnd;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    DWORD time;
    POINT pt;
};
typedef MSG* LPMSG;

#define LOWORD(l) (static_cast<WORD>(static_cast<UINT_PTR>(l) & 0xFFFF))
#define HIWORD(l) (static_cast<WORD>((static_cast<UINT_PTR>(l) >> 16) & 0xFFFF))
#define MAKELONG(a, b) \
    (static_cast<LONG>(static_cast<WORD>(a) | (static_cast<DWORD>(static_cast<WORD>(b)) << 16)))
#define MAKELPARAM(l, h) (static_cast<LPARAM>(static_cast<DWORD>(MAKELONG(l, h))))

#define IDOK 1
#define IDCANCEL 2
#define IDYES 6
#define IDNO 7

#define WM_INITDIALOG 0x0110
#define WM_COMMAND 0x0111
#define WM_GETFONT 0x0031
#define DM_SETDEFID 0x0401
#define BM_SETSTYLE 0x00F4
#define EM_LIMITTEXT 0x00C5
#define EM_SETSEL 0x00B1
#define BS_PUSHBUTTON 0x00000000L
#define PBM_SETRANGE 0x0401
#define PBM_SETPOS 0x0402

#define WS_CHILD 0x40000000L
#define WS_VISIBLE 0x10000000L
#define SW_SHOWNORMAL 1
#define SW_SHOW 5
#define MB_OK 0x00000000L
#define MB_ICONINFORMATION 0x00000040L
#define MB_ICONERROR 0x00000010L
#define MB_YESNO 0x00000004L
#define MB_ICONQUESTION 0x00000020L
#define PM_REMOVE 0x0001
#define GCLP_HICON (-14)

#define ICC_PROGRESS_CLASS 0x00000020
#define PROGRESS_CLASSA "msctls_progress32"

struct INITCOMMONCONTROLSEX {
    DWORD dwSize;
    DWORD dwICC;
};

// The shell's folder browser. Item identifier lists are opaque here.
struct ITEMIDLIST;
typedef ITEMIDLIST* PIDLIST_ABSOLUTE;
typedef const ITEMIDLIST* PCIDLIST_ABSOLUTE;
typedef int (*BFFCALLBACK)(HWND, UINT, LPARAM, LPARAM);

struct BROWSEINFOA {
    HWND hwndOwner;
    PCIDLIST_ABSOLUTE pidlRoot;
    // The caller's buffer, which Win32 expects to hold MAX_PATH characters; the structure has no
    // field for its length.
    LPSTR pszDisplayName;
    LPCSTR lpszTitle;
    UINT ulFlags;
    BFFCALLBACK lpfn;
    LPARAM lParam;
    int iImage;
};
typedef BROWSEINFOA* LPBROWSEINFOA;

struct BROWSEINFOW {
    HWND hwndOwner;
    PCIDLIST_ABSOLUTE pidlRoot;
    LPWSTR pszDisplayName;
    LPCWSTR lpszTitle;
    UINT ulFlags;
    BFFCALLBACK lpfn;
    LPARAM lParam;
    int iImage;
};
typedef BROWSEINFOW* LPBROWSEINFOW;

#define BIF_RETURNONLYFSDIRS 0x00000001
#define BFFM_INITIALIZED 1
// The A and W numbers differ because the message can carry a string pointer in LPARAM, so the
// number must match the character width of the string sent.
#define BFFM_SETSELECTIONA 0x0466
#define BFFM_SETSELECTIONW 0x0467

INT_PTR DialogBoxParamA(HINSTANCE instance, LPCSTR templateName, HWND owner, DLGPROC procedure,
                        LPARAM initParam);
HWND CreateDialogParamA(HINSTANCE instance, LPCSTR templateName, HWND owner, DLGPROC procedure,
                        LPARAM initParam);
BOOL EndDialog(HWND dialog, INT_PTR result);
HWND GetDlgItem(HWND dialog, int id);
BOOL SetDlgItemTextA(HWND dialog, int id, LPCSTR text);
UINT GetDlgItemTextA(HWND dialog, int id, LPSTR text, int size);
LRESULT SendMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
HWND SetFocus(HWND window);
BOOL ShowWindow(HWND window, int command);
BOOL DestroyWindow(HWND window);
BOOL GetClientRect(HWND window, LPRECT rect);
HWND CreateWindowExA(DWORD exStyle, LPCSTR className, LPCSTR windowName, DWORD style, int x, int y,
                     int width, int height, HWND parent, HMENU menu, HINSTANCE instance,
                     LPVOID param);
BOOL PeekMessageA(LPMSG message, HWND window, UINT filterMin, UINT filterMax, UINT remove);
BOOL TranslateMessage(const MSG* message);
LRESULT DispatchMessageA(const MSG* message);
HICON LoadIconA(HINSTANCE instance, LPCSTR name);
UINT_PTR SetClassLongPtrA(HWND window, int index, LONG_PTR value);
int MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT type);
HDC GetDC(HWND window);
int ReleaseDC(HWND window, HDC context);

// The UTF-16 forms, with the same answers; a message box prints its texts as UTF-8.
INT_PTR DialogBoxParamW(HINSTANCE instance, LPCWSTR templateName, HWND owner, DLGPROC procedure,
                        LPARAM initParam);
HWND CreateDialogParamW(HINSTANCE instance, LPCWSTR templateName, HWND owner, DLGPROC procedure,
                        LPARAM initParam);
BOOL SetDlgItemTextW(HWND dialog, int id, LPCWSTR text);
UINT GetDlgItemTextW(HWND dialog, int id, LPWSTR text, int size);
LRESULT SendMessageW(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
BOOL PeekMessageW(LPMSG message, HWND window, UINT filterMin, UINT filterMax, UINT remove);
LRESULT DispatchMessageW(const MSG* message);
int MessageBoxW(HWND owner, LPCWSTR text, LPCWSTR caption, UINT type);
