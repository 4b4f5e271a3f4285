#pragma once
// Process start of the stand-in: WinExec. The command line is split the Windows way (a quoted
// token counts whole, blanks separate the others); the program's backslashes become slashes.
// The program is started without waiting for it.

#include "platform/posix/types.h"

// Answers a value above 31 when the program was started, else ERROR_FILE_NOT_FOUND (2).
UINT WinExec(LPCSTR commandLine, UINT show);
