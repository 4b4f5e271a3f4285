// The root of the exception family and the composition of the text the user sees.

#include "errors/generic_exception.h"

namespace generic {

exception::exception(const std::string& message, const std::string& kind, std::uint32_t systemError)
    : message_(message), kind_(kind), systemError_(systemError) {}

std::string userText(const exception& caught) {
    return caught.kind() + " exception: " + caught.message() + ".";
}

}  // namespace generic
