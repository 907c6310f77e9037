// The skinned main window: the button strip over the control panel and the painting of the window
// from the panel, sprite and backdrop bitmaps.
#pragma once

#include "platform/win32_types.h"

constexpr int buttonCount = 14;
constexpr int buttonWidth = 23;
constexpr int buttonHeight = 18;
constexpr int buttonNone = -1;
constexpr int firstButtonId = 1000;
constexpr int saveButtonId = 1007;
constexpr int recordButtonId = 1009;

// One push button of the strip: the client position of its top left corner and its identifier.
struct SkinButton {
    int x;
    int y;
    int id;
};

// The fourteen buttons in their fixed order; the index is also the column of the button's sprites
// and the index of its tool-tip text.
extern const SkinButton skinButtons[buttonCount];

// Index of the first button whose rectangle strictly contains the client point (its border pixels
// do not count), or buttonNone.
int hitTestButton(int x, int y);

// WM_LBUTTONDOWN: draws the pressed face of the button under the point, if any.
void pressButtonAt(int x, int y);

// WM_LBUTTONUP: ends a shown tool-tip, draws the released face of the button under the point and
// runs that button's action (runButtonAction). Press and release are independent hit tests.
void releaseButtonAt(int x, int y);

// Draws the button with the given identifier (1000 to 1013) released (state 0) or pressed (1);
// nothing in full size mode or for an unknown identifier.
void drawButton(int state, int id);

// Draws the fourteen released faces.
void drawAllButtons();

// WM_PAINT of the main window: panel, backdrop or the frame around the video, the idle caption,
// the buttons (Record and Save pressed while recording or saving) and the display.
void paintSkin(HWND window);
