// The root of the exception family and the composition of the text the user sees.

#include "errors/generic_exception.h"

namespace generic {

exception::exception(const std::string& message, const std::string& kind)
    : message_(message), kind_(kind) {}

std::string userText(const exception& caught) {
    return caught.kind() + " exception: " + caught.message() + ".";
}

}  // namespace generic
