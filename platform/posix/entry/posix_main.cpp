// The POSIX start of a Win32 GUI program: hands the command-line tail (the arguments after the
// program name, joined by single blanks) to the program's WinMain. Linked only into the host
// build of programs that define WinMain.
#include <string>

#include "platform/posix/standin.h"
#include "platform/win32.h"

int WINAPI WinMain(HINSTANCE instance, HINSTANCE previous, LPSTR commandTail, int show);

int main(int argc, char** argv) {
    std::string tail;
    for (int i = 1; i < argc; ++i) {
        if (i > 1) tail += ' ';
        tail += argv[i];
    }
    standin::setCommandLine("\"" + std::string(argv[0]) + "\"" + (tail.empty() ? "" : " " + tail));
    return WinMain(nullptr, nullptr, &tail[0], SW_SHOWNORMAL);
}
