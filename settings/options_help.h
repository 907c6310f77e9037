// The two help pages of the options sheet ("Operation" and "Tips And Bugs", both template 1814):
// each puts its fixed text into the read-only edit 147 when it is created.
#pragma once

#include "platform/dialog_window.h"

INT_PTR operationPageProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR tipsPageProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam);

// The texts, lines separated by CR LF.
const char* operationText();
const char* tipsText();
