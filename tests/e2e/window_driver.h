#pragma once
// Test-only driver of another process's windows under Wine: finds its dialogs by caption and
// by the controls they hold, reads and sets control texts, presses buttons by message, and
// for real input runs xdotool on the X display (a Unix program Wine starts without waiting).

#include <string>

#include "platform/win32.h"

namespace e2e {

// Caption of the stub's three dialogs, and of its message box.
const char* const DIALOG_CAPTION = "Self-Extracting archive";
const char* const MESSAGE_BOX_CAPTION = "Self-extracting archive";

// A visible top-level window of `process` with `caption` (null: any) that has a control
// `withControl` (0: any) and none `withoutControl` (0: no such rule); null when none came
// within `seconds` (0: look once).
HWND waitForDialog(DWORD process, const char* caption, int withControl, int withoutControl,
                   unsigned seconds);

// Waits until `window` is gone.
bool waitUntilClosed(HWND window, unsigned seconds);

// Control texts as UTF-8, through the wide messages.
std::string controlText(HWND dialog, int id);
void setControlText(HWND dialog, int id, const std::string& text);
// The text of the first static control that has one (a message box's message).
std::string staticText(HWND dialog);

// Whether the dialog shows an icon (a message box's MB_ICONERROR, say): a static icon control.
bool hasIconControl(HWND dialog);

// The control that has the keyboard focus in the thread that owns `dialog`; null for none.
HWND focusedControl(HWND dialog);

// Presses a button by posting the click, so that a dialog that starts a modal loop of its own
// in answer (Browse) does not hold the driver up.
void pressButton(HWND dialog, int id);

// Real input through the X server: a left click in the middle of the control, or a key by its
// X name ("Return", "space"), delivered to the window that has the focus.
void clickWithMouse(HWND dialog, int id);
void pressKey(const char* keyName);

// Saves a picture of the whole display at `unixPath` (ImageMagick's import).
void saveScreenshot(const std::string& unixPath);

}  // namespace e2e
