#pragma once
// Where mksfx finds the stub when none is named on the command line: relative to mksfx's own
// file only, so an installed or unpacked mksfx works wherever it is put. It only looks for a
// file that exists; whether that file is a usable stub is checked where the stub is read.

#include <string>

namespace builder {

// The first that exists of: zipsfx.exe beside mksfx (a Windows installation, an unpacked
// zip, a build folder), then ../share/zipsfx/zipsfx.exe (an installation under a prefix such
// as /usr). Empty when there is none.
std::string defaultStubPath();

}  // namespace builder
