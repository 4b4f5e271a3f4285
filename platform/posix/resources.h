#pragma once
// Resource calls of the stand-in. A POSIX program has no resource section, so resources come
// from a small in-process table that is empty at start and that tests fill (resource_table.h).

#include "platform/posix/module.h"
#include "platform/posix/types.h"

typedef void* HRSRC;
typedef void* HGLOBAL;

// Integer resource names and types travel as small values in the pointer, as on Windows.
#define MAKEINTRESOURCEA(id) \
    (reinterpret_cast<LPCSTR>(static_cast<UINT_PTR>(static_cast<WORD>(id))))
#define RT_ICON MAKEINTRESOURCEA(3)
#define RT_DIALOG MAKEINTRESOURCEA(5)
#define RT_RCDATA MAKEINTRESOURCEA(10)
#define RT_GROUP_ICON MAKEINTRESOURCEA(14)

HRSRC FindResourceA(HMODULE module, LPCSTR name, LPCSTR type);
HGLOBAL LoadResource(HMODULE module, HRSRC resource);
LPVOID LockResource(HGLOBAL loaded);
DWORD SizeofResource(HMODULE module, HRSRC resource);
