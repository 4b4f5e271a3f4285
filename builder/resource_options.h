#pragma once
// The options that change resources the stub already reads, or adds ones Windows reads:
// the dialogs' caption and question, the version information and the manifest's execution
// level. Options not given leave the table as it is.

#include "builder/command_line.h"
#include "builder/resource_table.h"

namespace builder {

// Throws FormatError naming the option when the stub's resources cannot take it.
void applyResourceOptions(ResourceTable& table, const BuildOptions& options);

}  // namespace builder
