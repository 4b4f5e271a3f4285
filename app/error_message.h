#pragma once
// The text of the one message box a failure gets: a plain line that tells the user what went
// wrong in terms they can act on, then the exception's own text exactly as the family composes
// it, then the system's own words when a Windows call failed. It does not show anything.

#include <cstdint>
#include <string>

#include "errors/generic_exception.h"

namespace app {

const char* const ADVICE_DAMAGED =
    "The archive is damaged or incomplete. Please download or copy it again.";
const char* const ADVICE_UNSUPPORTED =
    "The archive uses a feature this program cannot extract (for example encryption or a "
    "newer compression method).";
const char* const ADVICE_DISK_FULL =
    "The disk is full. Free some space or choose another destination folder.";
const char* const ADVICE_ACCESS_DENIED =
    "Access was denied. Choose a folder you may write to, or close the program that uses the "
    "file.";
const char* const ADVICE_CANNOT_WRITE =
    "The destination folder cannot be written to. Please choose another folder.";
const char* const ADVICE_CANNOT_READ = "The archive cannot be read.";
const char* const ADVICE_RUN_AFTER =
    "The files were extracted, but the program to run afterwards "
    "cannot be started.";
const char* const ADVICE_PASSWORD =
    "The files are encrypted, and no password or a wrong one was given.";
const char* const ADVICE_OTHER = "The files could not be extracted.";

// The plain first line for `caught`, chosen by its class, its kind and the system's error.
const char* adviceFor(const generic::exception& caught);

// The whole message: advice, a blank line, the family's text (generic::userText), and, when a
// system call failed, a blank line and `systemText` (the system's words for the error, or
// empty when it has none) with the error's number.
std::string errorMessage(const generic::exception& caught, const std::string& systemText);

// The system's own text for a Win32 error code (FormatMessage), without the line break it ends
// with; empty when there is no error or the system has no text for it.
std::string systemErrorText(std::uint32_t code);

}  // namespace app
