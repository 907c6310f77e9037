// A real main window painted by the skin, with the program's bitmaps, and a log of the calls the
// skin makes into the parts it does not link (button actions, transport, device commands).
#pragma once

#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "platform/win32_types.h"

// Calls made by the skin outside itself, in order, e.g. "button 3", "seekTo 500", "playMedium",
// "device stop xyzmpeg wait".
extern std::vector<std::string> outsideCalls;

class SkinTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Opens a medium of the given length with a video window of the given source size (no video
    // window when width is 0), placed as in the normal layout.
    void openMedium(int lengthMs, int videoWidth = 0, int videoHeight = 0);

    // The colour of a pixel of the main window's client image.
    COLORREF pixel(int x, int y);
    // True when the w x h area of the main window at (x, y) equals the sprite sheet's at (sx, sy).
    bool showsSprite(int x, int y, int w, int h, int sx, int sy);
    // True when a 5 x 6 cell at (x, y) shows font glyph c / digit d.
    bool showsGlyph(int x, int y, char c);
    bool showsDigit(int x, int y, int d);
    // Fills an area of the main window with one colour, to see what a drawing leaves alone.
    void fill(int x, int y, int w, int h, COLORREF colour);
    bool isFilled(int x, int y, int w, int h, COLORREF colour);
};

// Reads the pixels of a bitmap through a memory context, for as long as it lives.
struct BitmapReader {
    explicit BitmapReader(HBITMAP bitmap);
    ~BitmapReader();
    COLORREF pixel(int x, int y) const;
    HDC dc;
    HGDIOBJ previous;
};

// Colour of a pixel of any window's client image.
COLORREF windowPixel(HWND window, int x, int y);
