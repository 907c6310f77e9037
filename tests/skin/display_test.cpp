// The display panel drawn from the sprite sheet: regions, scales, glyph rules, suppression, and the
// slider steps with their scales, clamping and held thumbs.
#include <cstring>
#include <gtest/gtest.h>

#include "app/player_state.h"
#include "skin/display.h"
#include "skin/skin.h"
#include "skin_fixture.h"

using DisplayTest = SkinTest;

constexpr COLORREF red = RGB(255, 0, 0);

TEST_F(DisplayTest, LengthAsMinutesAndSeconds)
{
    openMedium((74 * 60 + 5) * 1000 + 999);
    updateDisplay(player.displayText, displayLength);
    EXPECT_TRUE(showsDigit(230, 41, 7));
    EXPECT_TRUE(showsDigit(235, 41, 4));
    EXPECT_TRUE(showsSprite(240, 41, 5, 6, 15, 48));
    EXPECT_TRUE(showsDigit(245, 41, 0));
    EXPECT_TRUE(showsDigit(250, 41, 5));

    // From 99 minutes up the minute cells keep what they showed: here 74 from before.
    for (int minutes : { 99, 120 }) {
        player.lengthMs = (minutes * 60 + 37) * 1000;
        updateDisplay(player.displayText, displayLength);
        EXPECT_TRUE(showsDigit(230, 41, 7)) << minutes;
        EXPECT_TRUE(showsDigit(235, 41, 4)) << minutes;
        EXPECT_TRUE(showsDigit(245, 41, 3)) << minutes;
        EXPECT_TRUE(showsDigit(250, 41, 7)) << minutes;
    }
    player.lengthMs = 98 * 60 * 1000;
    updateDisplay(player.displayText, displayLength);
    EXPECT_TRUE(showsDigit(230, 41, 9));
    EXPECT_TRUE(showsDigit(235, 41, 8));
}

TEST_F(DisplayTest, ProgressThumbAndPercentage)
{
    struct Case {
        int positionMs, lengthMs, thumbX;
        const char* percent;
    } cases[] = {
        { 0, 60000, 43, "00%" }, { 4200, 60000, 49, "07%" },
        { 60000, 60000, 133, "99%" }, // the end: thumb at 133, percentage capped
        { 90000, 60000, 133, "99%" }, // beyond the end
        { 59999, 60000, 132, "99%" },
        { 8 * 3600 * 1000, 10 * 3600 * 1000, 115, "80%" }, // long media do not overflow
    };
    for (const Case& c : cases) {
        openMedium(c.lengthMs);
        player.positionMs = c.positionMs;
        updateDisplay(player.displayText, displayProgress | displayPercent);
        EXPECT_TRUE(showsSprite(c.thumbX, 40, 28, 10, 229, 40)) << c.positionMs;
        for (int k = 0; k < 3; k++)
            EXPECT_TRUE(showsGlyph(210 + 5 * k, 41, c.percent[k])) << c.positionMs << " " << k;
    }
}

TEST_F(DisplayTest, VolumeThumb)
{
    openMedium(60000);
    for (auto [volume, x] : { std::pair { 1000, 189 }, { 500, 180 }, { 0, 171 }, { 55, 171 } }) {
        player.volume = volume;
        updateDisplay(player.displayText, displayVolume);
        EXPECT_TRUE(showsSprite(x, 40, 12, 10, 196, 40)) << volume;
        EXPECT_TRUE(showsSprite(171, 39, x - 171, 1, 0, 71)) << volume; // track row above
    }
}

// Lines at y 50 under the progress bar: every valid clip and the marked span, in either order.
TEST_F(DisplayTest, ClipAndMarkLines)
{
    struct Case {
        const char* name;
        int clipStart, clipEnd, clipValid, markIn, markOut;
        int first, last; // red from x first to x last inclusive; first > last: none
    } cases[] = {
        { "clip 10-20%", 10000, 20000, 1, 0, 0, 54, 65 },
        { "invalid clip", 10000, 20000, 0, 0, 0, 1, 0 },
        { "marks in order", 0, 0, 0, 10000, 20000, 54, 65 },
        { "marks reversed", 0, 0, 0, 20000, 10000, 54, 65 },
        { "equal marks", 0, 0, 0, 30000, 30000, 1, 0 },
        { "whole length", 0, 100000, 1, 0, 0, 43, 161 },
    };
    for (const Case& c : cases) {
        openMedium(100000);
        player.clipCount = 1;
        player.clipList[0] = { c.clipStart, c.clipEnd, c.clipValid, 0, 0, -1, -1 };
        player.markIn = c.markIn;
        player.markOut = c.markOut;
        player.positionMs = 50000; // the thumb stands above the lines, not on them
        updateDisplay(player.displayText, displayProgress);
        for (int x = 43; x < 162; x++) {
            bool expected = x >= c.first && x <= c.last;
            EXPECT_EQ(pixel(x, 50) == red, expected) << c.name << " x " << x;
        }
    }
}

TEST_F(DisplayTest, ActivityMarkAndStateGlyph)
{
    openMedium(60000);
    struct Case {
        int isPlaying, recording, blink;
        int markX, glyphX; // sprite sources at y 48
    } cases[] = {
        { 0, 0, 0, 30, 10 },
        { 0, 1, 1, 30, 10 },
        { 1, 0, 1, 20, 0 },
        { 1, 0, 2, 25, 0 },
        { 1, 1, 3, 20, 35 },
    };
    for (const Case& c : cases) {
        player.isPlaying = c.isPlaying;
        player.recording = c.recording;
        player.blinkCounter = c.blink;
        updateDisplay(player.displayText, displayPercent | displayState);
        EXPECT_TRUE(showsSprite(225, 41, 5, 6, c.markX, 48)) << c.blink;
        EXPECT_TRUE(showsSprite(143, 19, 5, 6, c.glyphX, 48)) << c.blink;
        EXPECT_EQ(player.blinkCounter, c.blink + c.isPlaying);
    }
}

TEST_F(DisplayTest, TextLineGlyphRules)
{
    openMedium(60000);
    const char* full = "  AUDIO TO LEFT      ";
    updateDisplay(full, displayTextLine);
    for (int k = 0; k < 21; k++)
        EXPECT_TRUE(showsGlyph(148 + 5 * k, 19, full[k])) << k;

    // Small letters and other characters outside the font leave their cells as they were; only
    // the first 21 characters are drawn.
    fill(140, 15, 125, 14, RGB(1, 2, 3));
    updateDisplay("Ab!C:\\~%&[]>/.09XYZ abcdef", displayTextLine);
    const char* shown = "Ab!C:\\~%&[]>/.09XYZ a";
    for (int k = 0; k < 21; k++) {
        int x = 148 + 5 * k;
        if (std::strchr(fontGlyphOrder, shown[k]))
            EXPECT_TRUE(showsGlyph(x, 19, shown[k])) << k;
        else
            EXPECT_TRUE(isFilled(x, 19, 5, 6, RGB(1, 2, 3))) << k;
    }
    EXPECT_TRUE(isFilled(253, 19, 5, 6, RGB(1, 2, 3))); // cell 22 untouched
    EXPECT_TRUE(isFilled(143, 19, 5, 6, RGB(1, 2, 3))); // state glyph not asked for
}

TEST_F(DisplayTest, SuppressedInFullSizeOrWithoutLength)
{
    for (int fullSize : { 1, 0 }) {
        openMedium(fullSize ? 60000 : 0);
        player.fullSize = fullSize;
        fill(0, 0, 368, 70, RGB(1, 2, 3));
        updateDisplay(player.displayText, 65535);
        EXPECT_TRUE(isFilled(0, 0, 368, 70, RGB(1, 2, 3))) << fullSize;
    }
}

// Slider steps: the press holds the thumb and stops playback, the drag follows the pointer with
// clamping, the release seeks or sets the volume, rests the thumb and plays.
TEST_F(DisplayTest, ProgressSliderPressDragRelease)
{
    openMedium(119000);
    player.isPlaying = 1;
    pressSliderAt(43 + 50, 45);
    EXPECT_EQ(player.positionMs, 50000);
    EXPECT_EQ(player.draggingPosition, 1);
    EXPECT_EQ(player.isPlaying, 0);
    EXPECT_TRUE(showsSprite(43 + 50 * 90 / 119, 40, 28, 10, 259, 40));
    EXPECT_EQ(outsideCalls.front(), "device stop xyzmpeg wait");

    outsideCalls.clear();
    dragSliderTo(400, 300); // far right, outside the bar: clamped to the length
    EXPECT_EQ(player.positionMs, 119000);
    dragSliderTo(-20, 300);
    EXPECT_EQ(player.positionMs, 0);
    EXPECT_TRUE(showsSprite(43, 40, 28, 10, 259, 40));
    EXPECT_EQ(outsideCalls, std::vector<std::string>({ "seekTo 119000", "seekTo 0" }));

    outsideCalls.clear();
    releaseSliderAt(43 + 119, 10);
    EXPECT_EQ(player.positionMs, 119000);
    EXPECT_TRUE(showsSprite(133, 40, 28, 10, 229, 40));
    EXPECT_EQ(player.progressThumbSrc.x, 229);
    EXPECT_EQ(outsideCalls, std::vector<std::string>({ "seekTo 119000", "playMedium" }));

    // Ten hours: the product of offset and length does not overflow.
    player.lengthMs = 10 * 3600 * 1000;
    dragSliderTo(43 + 119, 45);
    EXPECT_EQ(player.positionMs, player.lengthMs);
    pressSliderAt(43 + 119, 45);
    EXPECT_EQ(player.positionMs, player.lengthMs);
}

TEST_F(DisplayTest, VolumeSliderScales)
{
    openMedium(60000);
    struct Case {
        int x, pressVolume, dragVolume;
    } cases[] = {
        { 171, 0, 0 },
        { 186, 483, 483 }, // 15 x 999 / 31 and 15 x 1000 / 31
        { 187, 515, 516 },
        { 202, 999, 1000 },
    };
    for (const Case& c : cases) {
        player.draggingVolume = 0;
        pressSliderAt(c.x, 44);
        EXPECT_EQ(player.volume, c.pressVolume) << c.x;
        EXPECT_EQ(player.draggingVolume, 1);
        dragSliderTo(c.x, 44);
        EXPECT_EQ(player.volume, c.dragVolume) << c.x;
        EXPECT_EQ(player.volumeThumbSrc.x, 211);
    }
    dragSliderTo(500, 44);
    EXPECT_EQ(player.volume, 1000);
    dragSliderTo(100, 44);
    EXPECT_EQ(player.volume, 0);

    outsideCalls.clear();
    releaseSliderAt(180, 44);
    EXPECT_EQ(player.volume, 290);
    EXPECT_EQ(player.volumeThumbSrc.x, 196);
    EXPECT_TRUE(showsSprite(171 + 290 * 18 / 1000, 40, 12, 10, 196, 40));
    EXPECT_EQ(outsideCalls, std::vector<std::string>({ "applyVolume", "playMedium" }));
}

TEST_F(DisplayTest, SliderBarEdges)
{
    openMedium(119000);
    struct Case {
        int x, y, position, volume;
    } cases[] = {
        { 43, 39, 1, 0 },
        { 162, 51, 1, 0 },
        { 42, 45, 0, 0 },
        { 100, 52, 0, 0 },
        { 100, 38, 0, 0 },
        { 171, 39, 0, 1 },
        { 202, 49, 0, 1 },
        { 203, 45, 0, 0 },
        { 180, 50, 0, 0 },
    };
    for (const Case& c : cases) {
        player.draggingPosition = player.draggingVolume = 0;
        pressSliderAt(c.x, c.y);
        EXPECT_EQ(player.draggingPosition, c.position) << c.x << "," << c.y;
        EXPECT_EQ(player.draggingVolume, c.volume) << c.x << "," << c.y;
    }
    // Moves and releases without a held thumb do nothing.
    player.draggingPosition = player.draggingVolume = 0;
    outsideCalls.clear();
    dragSliderTo(100, 45);
    releaseSliderAt(100, 45);
    EXPECT_TRUE(outsideCalls.empty());
}

// Everything the display draws stays inside its regions: the rest of the panel keeps the panel
// bitmap's pixels.
TEST_F(DisplayTest, DrawsOnlyInsideItsRegions)
{
    openMedium((74 * 60 + 5) * 1000);
    player.positionMs = player.lengthMs;
    player.markIn = 0;
    player.markOut = player.lengthMs;
    player.clipCount = 1;
    player.clipList[0] = { 0, player.lengthMs, 1, 0, 0, -1, -1 };
    player.isPlaying = 1;
    player.recording = 1;
    updateDisplay("ZZZZZZZZZZZZZZZZZZZZZZZZZ", displayAll);
    struct Region {
        int x, y, w, h;
    } regions[] = {
        { 148, 19, 105, 6 },
        { 143, 19, 5, 6 },
        { 43, 39, 119, 12 },
        { 171, 39, 31, 11 }, // the thumb reaches one row below the track
        { 210, 41, 45, 6 },
    };
    BitmapReader panel(player.panelBitmap);
    for (int y = 0; y < 70; y++)
        for (int x = 0; x < 368; x++) {
            bool inside = false;
            for (const Region& r : regions)
                inside = inside || (x >= r.x && x < r.x + r.w && y >= r.y && y < r.y + r.h);
            bool onButton = false;
            for (const SkinButton& b : skinButtons)
                onButton = onButton || (x >= b.x && x < b.x + 23 && y >= b.y && y < b.y + 18);
            if (!inside && !onButton) {
                ASSERT_EQ(pixel(x, y), panel.pixel(x, y)) << x << "," << y;
            }
        }
}
