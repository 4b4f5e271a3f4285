// Test-only control for the planted-library test: a program that imports the common controls
// library at link time, as a careless program would, and so loads a planted copy.
#include "platform/win32.h"

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    INITCOMMONCONTROLSEX classes{};
    classes.dwSize = sizeof classes;
    classes.dwICC = ICC_PROGRESS_CLASS;
    return InitCommonControlsEx(&classes) ? 0 : 1;
}
