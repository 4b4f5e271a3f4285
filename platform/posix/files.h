#pragma once
// File calls of the stand-in (CreateFileA, ReadFile, WriteFile, SetFilePointer, ...).
#include "platform/posix/types.h"
