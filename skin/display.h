// The display panel of the control panel: text line in the 5 x 6 bitmap font, state glyph,
// progress and volume sliders, percentage, activity mark and length, and the sliders' mouse steps.
#pragma once

// Bits of the parts argument of updateDisplay.
constexpr int displayProgress = 0x01;
constexpr int displayVolume = 0x02;
constexpr int displayLength = 0x04;
constexpr int displayPercent = 0x08; // percentage and activity mark
constexpr int displayState = 0x10;
constexpr int displayTextLine = 0x20;
constexpr int displayAll = 0xFF;

constexpr int displayTextCells = 21;

// The characters of the bitmap font, in the order of their sprites in the sprite sheet's font row.
extern const char fontGlyphOrder[];

// Redraws the selected parts (low byte of parts) straight onto the main window; text gives the text
// line (its first 21 characters). Nothing while fullSize is set or lengthMs is 0.
void updateDisplay(const char* text, int parts);

// Slider steps of the main window's mouse handling, in client coordinates; called only while a
// medium is open. A press on a bar holds its thumb and stops playback, a drag follows the pointer,
// the release seeks or sets the volume and plays.
void pressSliderAt(int x, int y);
void dragSliderTo(int x, int y);
void releaseSliderAt(int x, int y);
