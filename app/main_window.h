// The main window procedure (window class "CMDLG").
#pragma once

#include "platform/win32_types.h"

LRESULT mainWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
