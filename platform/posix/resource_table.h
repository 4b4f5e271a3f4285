#pragma once
// The stand-in's resource table, for tests of the host build: what FindResourceA and its
// companions find. Not part of the Win32 surface: never included through win32.h.

#include <string>

#include "platform/posix/types.h"

namespace standin {

// Adds or replaces the resource of `type` (an integer type such as RT_RCDATA) named `name`
// (compared without regard to case, as Windows does).
void setResource(LPCSTR type, const std::string& name, const std::string& bytes);

// Empties the table.
void clearResources();

}  // namespace standin
