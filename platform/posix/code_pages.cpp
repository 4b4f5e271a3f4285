// The stand-in's code page calls (see code_pages.h).
#include "platform/posix/code_pages.h"

#include "platform/posix/last_error.h"

namespace {

// The OEM code page of a US or Western European Windows, and of DOS.
constexpr UINT STANDIN_OEM_CODE_PAGE = 437;

}  // namespace

UINT GetOEMCP() {
    return STANDIN_OEM_CODE_PAGE;
}

int MultiByteToWideChar(UINT, DWORD, LPCSTR, int, LPWSTR, int) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
}
