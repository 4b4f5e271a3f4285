#pragma once
// Making a self-extracting archive: the stub with its resources set from the options, padded
// to a 512-byte boundary, the archive marker, then the archive. The output is written to a
// temporary file beside the target, checked (the stub's locator finds the archive, and the
// stub's engine lists it and extracts every entry in a test pass that writes nothing) and
// only then renamed into place, so a failure leaves no executable the stub cannot extract.

#include <string>
#include <vector>

#include "builder/builder_exception.h"
#include "builder/command_line.h"

namespace builder {

struct BuildResult {
    std::string stub;                   // the stub that was used
    unsigned long long archiveOffset;   // where the archive starts in the output
    unsigned long entries;              // entries the check listed and extracted
    std::vector<std::string> warnings;  // what may not work as meant, one line each
};

// Builds options.output; `defaultStub` is used when the options name none.
BuildResult buildSelfExtractor(const BuildOptions& options, const std::string& defaultStub);

}  // namespace builder
