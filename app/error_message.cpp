// The message box's text for a failure: advice by class, the family's text, the system's words.
#include "app/error_message.h"

#include "app/marked_executable_parser.h"
#include "app/start_up.h"
#include "errors/algorithm_exception.h"
#include "errors/corvalt5_exception.h"
#include "errors/format_exception.h"
#include "errors/io_exception.h"
#include "errors/stream_exception.h"
#include "io/system_text.h"
#include "platform/win32.h"
#include "zip/fat_time.h"

namespace app {

namespace {

template <typename Class>
bool is(const generic::exception& caught) {
    return caught.isA<Class>();
}

using format::zip::FAT_TIME_KIND;

// Advice that the system's reason decides, whatever layer reported it; null for the others.
const char* adviceForSystemError(std::uint32_t code) {
    switch (code) {
        case ERROR_DISK_FULL:
        case ERROR_HANDLE_DISK_FULL: return ADVICE_DISK_FULL;
        case ERROR_ACCESS_DENIED:
        case ERROR_WRITE_PROTECT:
        case ERROR_SHARING_VIOLATION: return ADVICE_ACCESS_DENIED;
        default: return nullptr;
    }
}

}  // namespace

const char* adviceFor(const generic::exception& caught) {
    // The files are there; whatever the system said about the program, the folder is fine.
    if (caught.kind() == RUN_AFTER_KIND) return ADVICE_RUN_AFTER;
    if (const char* bySystem = adviceForSystemError(caught.systemError())) return bySystem;
    // A truncated download ends in an unexpected end of the stream or a missing directory;
    // flipped bytes in a bad record, a rejected code or a CRC mismatch.
    if (is<corvalt5::exception::BadFormat>(caught) || is<corvalt5::exception::BadData>(caught) ||
        is<stream::Exception>(caught) || is<format::Exception>(caught) ||
        is<algorithm::Exception>(caught) || caught.kind() == FAT_TIME_KIND)
        return ADVICE_DAMAGED;
    if (is<corvalt5::exception::Password>(caught)) return ADVICE_PASSWORD;
    if (is<corvalt5::exception::UnsupportedMethod>(caught) ||
        is<corvalt5::exception::UnsupportedFormat>(caught))
        return ADVICE_UNSUPPORTED;
    if (is<corvalt5::exception::Output>(caught) || is<io::OutputException>(caught))
        return ADVICE_CANNOT_WRITE;
    if (is<corvalt5::exception::Input>(caught) || is<io::InputException>(caught) ||
        caught.kind() == MARKED_EXECUTABLE_PARSER_KIND)
        return ADVICE_CANNOT_READ;
    return ADVICE_OTHER;
}

std::string errorMessage(const generic::exception& caught, const std::string& systemText) {
    std::string text = std::string(adviceFor(caught)) + "\n\n" + generic::userText(caught);
    if (caught.systemError() == generic::exception::NO_SYSTEM_ERROR) return text;
    const std::string number = io::systemtext::decimalText(caught.systemError());
    text += "\n\n";
    text += systemText.empty() ? "System error " + number + "."
                               : systemText + " (system error " + number + ")";
    return text;
}

std::string systemErrorText(std::uint32_t code) {
    if (code == generic::exception::NO_SYSTEM_ERROR) return std::string();
    // The wide form: the system's words are in its own language, whatever the code page.
    WCHAR buffer[512];
    DWORD length =
        FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0,
                       buffer, sizeof buffer / sizeof buffer[0], nullptr);
    if (length >= sizeof buffer / sizeof buffer[0]) length = 0;
    while (length > 0 &&
           (buffer[length - 1] == '\r' || buffer[length - 1] == '\n' || buffer[length - 1] == ' '))
        --length;
    return io::systemtext::fromWide(buffer, length);
}

}  // namespace app
