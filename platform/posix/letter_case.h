#pragma once
// The stand-in's upper-casing of UTF-16 text, the call through which names are compared as
// Windows compares file names: every letter in either case is the same letter.

#include "platform/posix/types.h"

// Upper-cases `length` units of `text` in place and answers `length`. The simple one-to-one
// mapping of the Latin, Greek and Cyrillic letters; other units are left as they are.
DWORD CharUpperBuffW(LPWSTR text, DWORD length);
