#pragma once
// Code page calls of the stand-in. Its OEM code page is 437, the IBM PC character set, which
// the callers decode with their own table; the stand-in holds no code page tables, so
// MultiByteToWideChar converts nothing and fails as Windows does for a page it lacks.

#include "platform/posix/types.h"

#define MB_ERR_INVALID_CHARS 0x00000008u

UINT GetOEMCP();
// Always 0 with ERROR_INVALID_PARAMETER.
int MultiByteToWideChar(UINT codePage, DWORD flags, LPCSTR multiByte, int multiByteLength,
                        LPWSTR wide, int wideLength);
