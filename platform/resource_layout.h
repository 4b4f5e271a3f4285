#pragma once
// The resources that configure the stub, by name and layout: the stub reads them and mksfx
// writes them, so this is the one place that says what they are. Only names and layouts: what
// the stub does with them is the application's, how mksfx edits an image is the builder's.
// The resource compiler reads this file too (through app/resource_ids.h), so the names are
// plain macros and the C++ part is hidden from it.

// The three dialogs, by name (RT_DIALOG). mksfx removes the ones the user switched off and
// edits their captions; the CONFIRMATION dialog's question is its static control with the
// id -1, whose text mksfx replaces (growing the dialog to fit a long question).
#define CONFIRMATION_DIALOG "CONFIRMATION"
#define DESTINATION_DIALOG "DESTINATION"
#define PROGRESS_DIALOG "PROGRESS"
// Asked for the password before the first encrypted entry (not one of those mksfx removes).
#define PASSWORD_DIALOG "PASSWORD"
// The question before a file that exists is replaced (OverwriteMode::Ask): the static control
// ID_OVERWRITE_TEXT gets the file's name and both times; buttons IDYES, ID_YES_TO_ALL, IDNO,
// ID_NO_TO_ALL and IDCANCEL.
#define OVERWRITE_DIALOG "OVERWRITE"

// Shown before the destination when the archive has a LICENSE_DATA text: its edit
// ID_LICENSE_TEXT shows the text, IDOK ("I agree") goes on, IDCANCEL stops. Without the text
// the stub never shows it.
#define LICENSE_DIALOG "LICENSE"

// Raw data (RT_RCDATA), written by mksfx only. RUN: the command to start after extraction,
// a NUL-terminated text. DESTINATION: one type byte (a DestinationType), then for
// DestinationType::Path the folder as a NUL-terminated text, %VAR% references kept.
#define DESTINATION_DATA "DESTINATION"
#define RUN_DATA "RUN"
// TITLE: the archive's own caption (mksfx --title), a NUL-terminated UTF-8 text, which the
// stub's message boxes take; without it they keep the stub's own caption.
#define TITLE_DATA "TITLE"

// LICENSE (mksfx --license): the licence text, UTF-8, NUL-terminated, lines ending in LF or
// CR LF; the user agrees to it before anything is extracted (quiet and silent runs accept it).
#define LICENSE_DATA "LICENSE"
// FINISH (mksfx --finish-message): a NUL-terminated UTF-8 text shown in a message box after
// a successful extraction that starts no program (not in quiet or silent runs).
#define FINISH_DATA "FINISH"

// The installer job (RT_RCDATA, written by mksfx only): one byte of INSTALLER_* flags; bytes
// after it are ignored. Without the resource the stub starts RUN and ends at once, and its
// command line knows only "-q".
#define INSTALLER_DATA "INSTALLER"
// Wait for the RUN program and exit with its exit code.
#define INSTALLER_WAIT 0x01
// Extract into a fresh folder under the temporary folder, wait, then delete what was written
// there (implies INSTALLER_WAIT; no DESTINATION dialog).
#define INSTALLER_TEMP_FOLDER 0x02
// RUN names a program of the system folder ("msiexec /i setup.msi"), started by its full path.
#define INSTALLER_RUN_SYSTEM 0x04
// The command line takes the switches -q, -s, /S, -d PATH, /? and "--" arguments.
#define INSTALLER_SWITCHES 0x08
// A literal DESTINATION path has its %NAME% references expanded from the environment.
#define INSTALLER_EXPAND_DESTINATION 0x10
// With INSTALLER_WAIT: the wait ends when the RUN program and every process it started (and
// theirs) have ended, not when the program itself has; the exit code is still the program's.
#define INSTALLER_WAIT_ALL 0x20

// OVERWRITE (RT_RCDATA, written by mksfx only): one byte, an OverwriteMode; what the stub does
// with a file that exists where an entry's file goes. Without it, or with OverwriteMode::Never,
// the entry gets a numbered variant of its name, as always.
#define OVERWRITE_DATA "OVERWRITE"

// THREADS (RT_RCDATA, written by mksfx --threads only): one byte, the number of workers that
// decode and write files (1 to MOST_THREADS; 1 extracts on one thread as the classic stub
// does). Without it the stub takes its default (app/start_up.cpp says which).
#define THREADS_DATA "THREADS"
#define MOST_THREADS 64

// The icon group (RT_GROUP_ICON), also the executable's icon in Explorer.
#define ICON_NAME "Icon"

// The application manifest (RT_MANIFEST, CREATEPROCESS_MANIFEST_RESOURCE_ID): UTF-8 XML whose
// requestedExecutionLevel element's level attribute is MANIFEST_LEVEL_AS_INVOKER, or
// MANIFEST_LEVEL_ADMINISTRATOR when mksfx was asked for administrator rights.
#define MANIFEST_ID 1
#define MANIFEST_LEVEL_AS_INVOKER "asInvoker"
#define MANIFEST_LEVEL_ADMINISTRATOR "requireAdministrator"

// Version information (RT_VERSION): VS_VERSIONINFO with the fixed part, one string table
// VERSION_STRING_TABLE (US English, Unicode) and a VarFileInfo Translation that names it;
// language VERSION_INFO_LANGUAGE. builder/version_info.cpp has the byte layout.
#define VERSION_INFO_ID 1
#define VERSION_INFO_LANGUAGE 0x0409
#define VERSION_STRING_TABLE "040904B0"

#ifndef RC_INVOKED

namespace resources {

// The first byte of the DESTINATION resource: where the stub proposes to extract. Any other
// value, like a missing or empty resource, means the current folder.
enum class DestinationType : unsigned char {
    Current = 0,
    Windows = 1,  // the Windows folder
    System = 2,   // the system folder
    Temp = 3,     // the temporary folder
    Path = 4,     // the text that follows
};

// The first byte of the OVERWRITE resource. Any other value is Never.
enum class OverwriteMode : unsigned char {
    Never = 0,   // a numbered variant beside the existing file
    Always = 1,  // replace it
    Older = 2,   // replace it only when it is older than the entry
    Ask = 3,     // ask the user; -y answers yes, a quiet run without it no
};

}  // namespace resources

#endif
