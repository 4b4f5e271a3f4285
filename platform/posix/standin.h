#pragma once
// Pieces shared by the stand-in's own sources: the boundary between the system's paths and
// POSIX paths, the translation of errno values, and the descriptor behind a file handle (for
// sections that map files). Not part of the Win32 surface: never included through win32.h.

#include <string>

#include "platform/posix/types.h"

namespace standin {

// A path as the system writes it (backslashes) in the form POSIX calls take (slashes).
std::string posixPath(const char* systemPath);

// The Win32 error code that stands for a POSIX errno value.
DWORD errorFromErrno(int error);

// The POSIX file descriptor behind an open file handle of the stand-in, or -1.
int descriptorOf(HANDLE file);

// Whether denyWritesUnder() (faults.h) covers this POSIX path.
bool writesDenied(const std::string& posixPath);

// Keeps the command line (UTF-8) that GetCommandLineW answers; the POSIX start sets it.
void setCommandLine(const std::string& commandLine);

}  // namespace standin
