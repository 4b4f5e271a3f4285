// Test-only window driver; see window_driver.h.
#include "tests/e2e/window_driver.h"

#include <chrono>
#include <thread>

#include "platform/utf.h"

namespace e2e {

namespace {

// The question and answer of one EnumWindows pass: waitForDialog fills it in and matchDialog sets
// found. A null caption or a zero control id leaves that condition out.
struct Search {
    DWORD process;
    const char* caption;
    int withControl;
    int withoutControl;
    HWND found;
};

// Returns TRUE to go on to the next top-level window and FALSE to stop at the first match.
BOOL CALLBACK matchDialog(HWND window, LPARAM parameter) {
    Search& search = *reinterpret_cast<Search*>(parameter);
    DWORD owner = 0;
    GetWindowThreadProcessId(window, &owner);
    if (owner != search.process || !IsWindowVisible(window)) return TRUE;
    char caption[256] = "";
    GetWindowTextA(window, caption, sizeof caption);
    if (search.caption != nullptr && std::string(caption) != search.caption) return TRUE;
    if (search.withControl != 0 && GetDlgItem(window, search.withControl) == nullptr) return TRUE;
    // Tells apart dialogs that share a title: controls 1 and 2 are in both CONFIRMATION and
    // DESTINATION, but 1007 only in the latter, so withControl 1 and withoutControl 1007 pick the
    // confirmation.
    if (search.withoutControl != 0 && GetDlgItem(window, search.withoutControl) != nullptr)
        return TRUE;
    search.found = window;
    return FALSE;
}

BOOL CALLBACK matchStatic(HWND child, LPARAM parameter) {
    std::string& text = *reinterpret_cast<std::string*>(parameter);
    char className[64] = "";
    GetClassNameA(child, className, sizeof className);
    if (std::string(className) != "Static") return TRUE;
    char buffer[1024] = "";
    // GetWindowText cannot read a control of another process; WM_GETTEXT can, as the system
    // carries the buffer across. Text beyond 1023 characters is cut off.
    SendMessageA(child, WM_GETTEXT, sizeof buffer, reinterpret_cast<LPARAM>(buffer));
    if (buffer[0] == '\0') return TRUE;
    text = buffer;
    return FALSE;
}

BOOL CALLBACK matchIcon(HWND child, LPARAM parameter) {
    char className[64] = "";
    GetClassNameA(child, className, sizeof className);
    if (std::string(className) != "Static") return TRUE;
    // The low style bits hold one type number, not flags: SS_ICON is 3 and SS_CENTER is 1, so only
    // the whole masked value tells them apart.
    if ((GetWindowLongA(child, GWL_STYLE) & SS_TYPEMASK) != SS_ICON) return TRUE;
    *reinterpret_cast<bool*>(parameter) = true;
    return FALSE;
}

void pause() {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
}

// Starts a Unix program through Wine; Wine cannot wait for it, so callers wait for its effect.
// It gets standard handles of its own: left to inherit ours, Wine hands the Unix program this
// process's standard output and closes it here.
void startUnixProgram(std::string commandLine) {
    // The child can use the NUL handle only if it is inheritable and CreateProcessA is told to
    // inherit handles.
    SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE nothing =
        CreateFileA("NUL", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                    &inheritable, OPEN_EXISTING, 0, nullptr);
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = startup.hStdOutput = startup.hStdError = nothing;
    PROCESS_INFORMATION process{};
    if (CreateProcessA(nullptr, &commandLine[0], nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                       &startup, &process)) {
        CloseHandle(process.hThread);
        CloseHandle(process.hProcess);
    }
    if (nothing != INVALID_HANDLE_VALUE) CloseHandle(nothing);
}

}  // namespace

HWND waitForDialog(DWORD process, const char* caption, int withControl, int withoutControl,
                   unsigned seconds) {
    // Looks before checking the time, so 0 seconds still means one look, and 5 seconds mean 51
    // looks with 50 pauses between them.
    for (unsigned i = 0;; ++i) {
        Search search{process, caption, withControl, withoutControl, nullptr};
        EnumWindows(matchDialog, reinterpret_cast<LPARAM>(&search));
        if (search.found != nullptr) return search.found;
        if (i >= seconds * 10) return nullptr;
        pause();
    }
}

bool waitUntilClosed(HWND window, unsigned seconds) {
    for (unsigned i = 0; i < seconds * 10; ++i) {
        // A hidden window counts as closed, just as matchDialog passes over hidden ones.
        if (!IsWindow(window) || !IsWindowVisible(window)) return true;
        pause();
    }
    return false;
}

std::string controlText(HWND dialog, int id) {
    HWND control = GetDlgItem(dialog, id);
    // One more than the length, because WM_GETTEXT counts the terminating zero in the size it is
    // given.
    std::wstring buffer(static_cast<std::size_t>(SendMessageW(control, WM_GETTEXTLENGTH, 0, 0)) + 1,
                        L'\0');
    SendMessageW(control, WM_GETTEXT, buffer.size(), reinterpret_cast<LPARAM>(&buffer[0]));
    return utf::fromTerminatedUtf16(buffer.c_str());
}

void setControlText(HWND dialog, int id, const std::string& text) {
    std::wstring wide;
    utf::toUtf16(text, wide);
    SendMessageW(GetDlgItem(dialog, id), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(wide.c_str()));
}

std::string staticText(HWND dialog) {
    std::string text;
    EnumChildWindows(dialog, matchStatic, reinterpret_cast<LPARAM>(&text));
    return text;
}

bool hasIconControl(HWND dialog) {
    bool found = false;
    EnumChildWindows(dialog, matchIcon, reinterpret_cast<LPARAM>(&found));
    return found;
}

// GetFocus sees only the calling thread's windows, so the focus is asked of the thread that owns
// the dialog. Null if that fails or nothing there has the focus.
HWND focusedControl(HWND dialog) {
    GUITHREADINFO info{};
    info.cbSize = sizeof info;
    if (!GetGUIThreadInfo(GetWindowThreadProcessId(dialog, nullptr), &info)) return nullptr;
    return info.hwndFocus;
}

// Posts the message a clicked button sends its parent. Posting returns at once, where sending
// would wait for the handler, even while it shows another modal dialog.
void pressButton(HWND dialog, int id) {
    PostMessageA(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED),
                 reinterpret_cast<LPARAM>(GetDlgItem(dialog, id)));
}

// Real pointer input at the button's centre in screen coordinates: edges 100 and 150 give 125. It
// may return before the click arrives, so callers wait for its effect.
void clickWithMouse(HWND dialog, int id) {
    // A window just found may not stand on the display yet.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    RECT area{};
    GetWindowRect(GetDlgItem(dialog, id), &area);
    const long x = (area.left + area.right) / 2;
    const long y = (area.top + area.bottom) / 2;
    startUnixProgram("/usr/bin/xdotool mousemove " + std::to_string(x) + " " + std::to_string(y) +
                     " click 1");
}

// The key goes to whichever window has the focus, so the wanted one must have it beforehand.
void pressKey(const char* keyName) {
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    startUnixProgram(std::string("/usr/bin/xdotool key ") + keyName);
}

void saveScreenshot(const std::string& unixPath) {
    startUnixProgram("/usr/bin/import -window root \"" + unixPath + "\"");
    // import ends on its own; give it the time to write the picture.
    std::this_thread::sleep_for(std::chrono::seconds(3));
}

}  // namespace e2e
