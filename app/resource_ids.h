#pragma once
// Control ids of the stub's dialogs, shared with the resource script, which names the
// resources themselves literally. The names and layouts of the resources are in
// platform/resource_layout.h, which mksfx uses too.
// Plain macros because the resource compiler reads this file too.

#include "platform/resource_layout.h"

#define ID_FOLDER_EDIT 1007
#define ID_BROWSE_BUTTON 1008
#define ID_BAR_PLACE 1010
#define ID_EXTRACT_TO_LABEL 1018
#define ID_EXTRACTING_LABEL 1019
#define ID_ITEM_NAME 1020
#define ID_PUBLISHER_NOTICE 1021
#define ID_PASSWORD_LABEL 1022
#define ID_PASSWORD_EDIT 1023
#define ID_PROGRESS_BAR 2000
// The OVERWRITE dialog: its question, and the two buttons beside IDYES, IDNO and IDCANCEL.
#define ID_OVERWRITE_TEXT 1030
#define ID_YES_TO_ALL 1031
#define ID_NO_TO_ALL 1032
// The LICENSE dialog's read-only text.
#define ID_LICENSE_TEXT 1040
