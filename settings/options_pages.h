// The two settings pages of the options sheet: the "Options" page (template 1812) and the
// "MPEG Decoder" page (template 1811). Each loads the settings when it is created and applies and
// saves its own subset only when its "&Set" button is pressed; "&Default" fills in defaults.
#pragma once

#include "platform/dialog_window.h"

// Dialog procedures: they answer WM_INITDIALOG and the WM_COMMAND of "&Set" (id 1) and "&Default"
// (id 132) and return 1 for them, 0 for every other message.
INT_PTR optionsPageProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR decoderPageProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam);

// The options page's reading of the display rectangle field: four integers separated by commas,
// each stored as soon as it is read (blanks may precede a number, not a comma). Returns how many
// were read; a number beyond 32 bits is clamped.
int scanDisplaySize(const char* text, int32_t* const fields[4]);
// Whether a work directory text (ending with a backslash) names a directory that holds the entry
// ".": an existing directory that is not the root of a drive. "c:\" in any letter case is taken
// without a search.
bool workDirectoryAccepted(const char* directory);
