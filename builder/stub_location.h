#pragma once
// Where mksfx finds the stub when none is named on the command line. It only looks for a
// file that exists; whether that file is a usable stub is checked where the stub is read.

#include <string>

namespace builder {

// The first that exists of: zipsfx.exe beside mksfx, ../app/zipsfx.exe (a build tree),
// ../share/zipsfx/zipsfx.exe (an installation), and for a host build the Windows build of
// the same source tree. Empty when there is none.
std::string defaultStubPath();

}  // namespace builder
