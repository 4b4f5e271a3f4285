#pragma once
// File-mapping calls of the stand-in: read-only mappings of a whole file opened through
// CreateFileA and views from its start, the only kind the system makes. A mapping handle is
// released by CloseHandle, which belongs to the file section and does not know mapping
// handles: such a release fails with ERROR_INVALID_HANDLE and leaves a record of a few bytes
// behind (one per mapping).

#include "platform/posix/files.h"
#include "platform/posix/types.h"

#include <cstddef>

typedef std::size_t SIZE_T;

#define PAGE_READONLY 0x02u
#define FILE_MAP_READ 0x0004u

HANDLE CreateFileMappingA(HANDLE file, LPSECURITY_ATTRIBUTES attributes, DWORD protect,
                          DWORD maximumSizeHigh, DWORD maximumSizeLow, LPCSTR name);
// From the start of the mapping only (offset 0): bytesToMap bytes of it, or all for 0.
LPVOID MapViewOfFile(HANDLE mapping, DWORD desiredAccess, DWORD offsetHigh, DWORD offsetLow,
                     SIZE_T bytesToMap);
BOOL UnmapViewOfFile(LPCVOID view);
