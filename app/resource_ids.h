#pragma once
// Names and control ids of the stub's resources. The control ids are shared with the resource
// script, which names the resources themselves literally.
// Plain macros because the resource compiler reads this file too.

#define CONFIRMATION_DIALOG "CONFIRMATION"
#define DESTINATION_DIALOG "DESTINATION"
#define PROGRESS_DIALOG "PROGRESS"
#define DESTINATION_DATA "DESTINATION"
#define RUN_DATA "RUN"
#define ICON_NAME "Icon"

// The installer job (RCDATA, written by mksfx only): one byte of INSTALLER_* flags; bytes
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

// The application manifest (RT_MANIFEST, CREATEPROCESS_MANIFEST_RESOURCE_ID): UTF-8 XML whose
// requestedExecutionLevel element's level attribute is MANIFEST_LEVEL_AS_INVOKER, or
// MANIFEST_LEVEL_ADMINISTRATOR when mksfx was asked for administrator rights.
#define MANIFEST_ID 1
#define MANIFEST_LEVEL_AS_INVOKER "asInvoker"
#define MANIFEST_LEVEL_ADMINISTRATOR "requireAdministrator"

// Version information (RT_VERSION), written by mksfx only: VS_VERSIONINFO with the fixed
// part, one string table VERSION_STRING_TABLE (US English, Unicode) and a VarFileInfo
// Translation that names it; language VERSION_INFO_LANGUAGE. builder/version_info.cpp has
// the byte layout.
#define VERSION_INFO_ID 1
#define VERSION_INFO_LANGUAGE 0x0409
#define VERSION_STRING_TABLE "040904B0"

// The CONFIRMATION dialog's question is its static control with a text (id -1). mksfx
// replaces that text and every dialog's caption, and grows the dialog to fit a long question.

#define ID_FOLDER_EDIT 1007
#define ID_BROWSE_BUTTON 1008
#define ID_BAR_PLACE 1010
#define ID_EXTRACT_TO_LABEL 1018
#define ID_EXTRACTING_LABEL 1019
#define ID_ITEM_NAME 1020
#define ID_PUBLISHER_NOTICE 1021
#define ID_PROGRESS_BAR 2000
