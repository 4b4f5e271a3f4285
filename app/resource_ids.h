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

#define ID_FOLDER_EDIT 1007
#define ID_BROWSE_BUTTON 1008
#define ID_BAR_PLACE 1010
#define ID_EXTRACT_TO_LABEL 1018
#define ID_EXTRACTING_LABEL 1019
#define ID_ITEM_NAME 1020
#define ID_PUBLISHER_NOTICE 1021
#define ID_PROGRESS_BAR 2000
