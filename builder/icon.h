#pragma once
// Putting the images of an .ico file into an executable's resources as its icons. It edits
// the resource table only; writing the table back into the executable is the caller's step.

#include <string>

#include "builder/resource_table.h"

namespace builder {

// Replaces every icon group of the table (the stub's "Icon", which is also the executable's
// own icon, and any other group) with the images of the .ico file, and removes the images that
// the old groups used. Throws FormatError when the file is not a usable .ico.
void replaceIcons(ResourceTable& table, const std::string& icoFile);

}  // namespace builder
