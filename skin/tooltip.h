// Button tool-tips (windows of class "SHOWBOX") and the blinking "rec" drawn on the video window.
#pragma once

#include "platform/win32_types.h"

constexpr UINT_PTR tooltipTimerId = 119;

// Tool-tip text of each button, by button index.
extern const char* const tooltipTexts[14];

// The tool-tip step of WM_MOUSEMOVE, in client coordinates of the main window: creates the hidden
// tool-tip of the button under the pointer, replaces a neighbour's, or ends it off the buttons.
// Nothing while playing or in full size mode.
void hoverAt(int x, int y);

// Window procedure of class "SHOWBOX": shows itself 600 ms after creation and ends after 8.1 s.
LRESULT tooltipWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// Draws "rec" at the top left of the video window, bright or dark red by blink phase (on), or
// overprints it in black (off). Nothing without a video window.
void showRecText(bool on);
