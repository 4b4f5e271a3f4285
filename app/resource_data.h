#pragma once
// Reads the stub's own raw-data (RCDATA) resources, its only configuration.

#include <optional>
#include <string>

namespace app {

// The bytes of the RCDATA resource `name` of the running program, or nothing when it cannot
// be found, loaded or locked.
std::optional<std::string> readResourceData(const char* name);

// The text of a zero-terminated resource: the bytes before the first zero, or all of them
// when the resource holds none (a resource is never read past its size).
std::string terminatedText(const std::string& bytes);

}  // namespace app
