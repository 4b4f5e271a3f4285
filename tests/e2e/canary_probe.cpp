// Test-only control for the planted-library test: a program that imports shell32 at link time,
// as a careless program would, and so loads a planted copy from its own folder.
#include "platform/win32.h"

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    char path[MAX_PATH];
    return SHGetPathFromIDListA(nullptr, path) ? 1 : 0;
}
