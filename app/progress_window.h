#pragma once
// The modeless PROGRESS window: a bar, the name of the file being extracted and a Cancel
// button. It has no message loop of its own; its messages are dispatched from step(), which
// the extraction's progress reports call, and whenever an entry starts (each at most once in
// a few hundredths of a second), so Cancel takes effect at the next report or entry after
// that.

#include <cstdint>
#include <string>

#include "app/bar_scale.h"
#include "platform/win32.h"
#include "values/value.h"

namespace app {

// Set by the window's Cancel button; cleared only when the window is shown.
extern engine5::Value<bool> cancelRequested;

class ProgressWindow {
public:
    // Creates and shows the window, unless the PROGRESS resource is missing, and clears
    // cancelRequested. Throws corvalt5::exception::Evacuation when the window cannot be made.
    void show();
    // Creates the bar for positions 0 to total (the whole payload, which may exceed 4 GiB).
    void createBar(std::uint64_t total);
    // The bytes that fill the bar, as the last createBar gave them.
    std::uint64_t barTotal() const { return scale_.total(); }
    // Moves the bar when the position changes its value (never for position 0) and dispatches
    // the waiting window messages. False, at once, when Cancel was pressed before.
    bool step(std::uint32_t position);
    // Removes and dispatches every message waiting in the thread's queue (translated, without
    // the dialog manager's keyboard handling), when the window is shown and at most once in
    // a short interval (see the source file).
    void dispatchWaitingMessages();
    void showItem(const std::string& text);
    // Destroys the window and its bar; harmless without a window.
    void destroy();

private:
    HWND dialog_ = nullptr;
    HWND bar_ = nullptr;
    BarScale scale_;
    bool dispatched_ = false;
    DWORD lastDispatch_ = 0;
};

// The process's one progress window.
ProgressWindow& progressWindow();

// Shows the window unless the run is quiet, and destroys it when leaving its scope, however
// the extraction in that scope ends.
class ShownProgressWindow {
public:
    ShownProgressWindow(ProgressWindow& window, bool show) : window_(window) {
        if (show) window_.show();
    }
    ~ShownProgressWindow() { window_.destroy(); }
    ShownProgressWindow(const ShownProgressWindow&) = delete;
    ShownProgressWindow& operator=(const ShownProgressWindow&) = delete;

private:
    ProgressWindow& window_;
};

}  // namespace app
