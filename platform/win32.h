#pragma once
// The one header through which the system reaches the Windows API. On Windows it is the real
// SDK; elsewhere it is our own stand-in with the same names, types and constant values,
// limited to the calls the system makes (implemented in platform/posix/).

#ifdef _WIN32
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#include <commctrl.h>
#include <shlobj.h>
#include <shellapi.h>
#else
#include "platform/posix/types.h"
#include "platform/posix/last_error.h"
#include "platform/posix/files.h"
#include "platform/posix/paths.h"
#include "platform/posix/dostime.h"
#include "platform/posix/module.h"
#include "platform/posix/resources.h"
#include "platform/posix/gui.h"
#include "platform/posix/mapping.h"
#include "platform/posix/process.h"
#include "platform/posix/code_pages.h"
#include "platform/posix/letter_case.h"
#include "platform/posix/threads.h"
// Further sections of the stand-in are included here as the system grows.
#endif
