#pragma once
// The execution level an application manifest requests (asInvoker, requireAdministrator):
// read and changed in the manifest's text, every other byte of it left as it was. It is no
// XML parser: it finds the one requestedExecutionLevel element and its level attribute.

#include <string>

namespace builder {

// The manifest with the level attribute's value replaced; throws FormatError when the
// manifest has no requestedExecutionLevel element with a level attribute.
std::string withExecutionLevel(const std::string& manifest, const std::string& level);
std::string executionLevel(const std::string& manifest);

}  // namespace builder
