#pragma once
// Where mksfx finds the stub when none is named on the command line.

#include <string>

namespace builder {

// The first that exists of: zipsfx.exe beside mksfx, ../app/zipsfx.exe (a build tree),
// ../share/zipsfx/zipsfx.exe (an installation), and for a host build the Windows build of
// the same source tree. Empty when there is none.
std::string defaultStubPath();

}  // namespace builder
