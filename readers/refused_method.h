#pragma once
// The words that name a compression method the stub cannot decode, for the refusal messages.

#include <cstdint>
#include <string>

namespace engine5 {

// The method's number and, in brackets, its name in the method table or "unknown":
// "96 (JPEG)", "200 (unknown)".
std::string methodNumberAndName(std::uint16_t method);

}  // namespace engine5
