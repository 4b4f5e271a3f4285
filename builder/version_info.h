#pragma once
// The version information resource (VS_VERSIONINFO) that Explorer's file properties and the
// version library read: the fixed part with the file and product versions as numbers, one
// string table (US English, Unicode) with the texts given, and the translation that names
// that table. It only builds the resource; putting it into a table is the caller's step.

#include <string>

#include "builder/command_line.h"

namespace builder {

std::string versionInfoResource(const VersionOptions& version);

}  // namespace builder
