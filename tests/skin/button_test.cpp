// The button strip: strict hit testing, pressed and released faces, the action on release, and
// the painting of the window in its idle, video and full size states.
#include <gtest/gtest.h>

#include "app/player_state.h"
#include "platform/win32_gdi.h"
#include "platform/win32_window.h"
#include "skin/skin.h"
#include "skin_fixture.h"

TEST(ButtonHitTest, InteriorOnly)
{
    struct Case {
        int x, y, expected;
    } cases[] = {
        { 14, 13, buttonNone }, // top left corner pixel of "Last file /track"
        { 15, 13, buttonNone }, // top row
        { 14, 14, buttonNone }, // left column
        { 15, 14, 0 }, // one pixel inside
        { 36, 30, 0 }, // last interior pixel
        { 37, 30, buttonNone }, // right column (x + 23)
        { 36, 31, buttonNone }, // bottom row (y + 18)
        { 64, 20, buttonNone }, // shared edge of "Play /pause" and "Pause /resume"
        { 63, 20, 1 }, { 65, 20, 2 }, { 333, 38, 12 }, // "Power off"
        { 354, 54, 12 }, { 355, 54, buttonNone }, { 15, 38, 13 }, // "Main menu"
        { 200, 25, buttonNone }, // the display
    };
    for (const Case& c : cases)
        EXPECT_EQ(hitTestButton(c.x, c.y), c.expected) << c.x << "," << c.y;
}

using ButtonTest = SkinTest;

TEST_F(ButtonTest, PressOnOneReleaseOnAnotherRunsTheSecond)
{
    const SkinButton& play = skinButtons[1];
    const SkinButton& stop = skinButtons[3];
    pressButtonAt(play.x + 5, play.y + 5);
    EXPECT_TRUE(showsSprite(play.x, play.y, 23, 18, 23 * 1, 18));
    releaseButtonAt(stop.x + 5, stop.y + 5);
    EXPECT_TRUE(showsSprite(play.x, play.y, 23, 18, 23 * 1, 18)); // stays drawn pressed
    EXPECT_TRUE(showsSprite(stop.x, stop.y, 23, 18, 23 * 3, 0));
    EXPECT_EQ(outsideCalls, std::vector<std::string>({ "button 3" }));
}

TEST_F(ButtonTest, EdgeClickDoesNothing)
{
    const SkinButton& power = skinButtons[12];
    pressButtonAt(power.x, power.y + 5);
    EXPECT_TRUE(showsSprite(power.x, power.y, 23, 18, 23 * 12, 0));
    releaseButtonAt(power.x, power.y + 5);
    EXPECT_TRUE(outsideCalls.empty());
    releaseButtonAt(power.x + 1, power.y + 5);
    EXPECT_EQ(outsideCalls, std::vector<std::string>({ "button 12" }));
}

TEST_F(ButtonTest, DrawButtonByIdentifier)
{
    drawButton(1, 1009);
    EXPECT_TRUE(showsSprite(282, 13, 23, 18, 23 * 9, 18));
    drawButton(0, 1009);
    EXPECT_TRUE(showsSprite(282, 13, 23, 18, 23 * 9, 0));
    player.fullSize = 1;
    drawButton(1, 1009);
    EXPECT_TRUE(showsSprite(282, 13, 23, 18, 23 * 9, 0));
    player.fullSize = 0;
    fill(0, 0, 368, 70, RGB(1, 2, 3));
    drawButton(1, 999);
    drawButton(1, 1014);
    EXPECT_TRUE(isFilled(0, 0, 368, 70, RGB(1, 2, 3)));
}

// With no medium open the backdrop is whole and carries the caption; the text line shows the
// start-up text and the rest of the display is the panel's own field.
TEST_F(ButtonTest, IdlePaint)
{
    for (int i = 0; i < buttonCount; i++)
        EXPECT_TRUE(showsSprite(skinButtons[i].x, skinButtons[i].y, 23, 18, 23 * i, 0)) << i;
    const char* text = "TOVALINDER V1.72 1998";
    for (int k = 0; k < 21; k++)
        EXPECT_TRUE(showsGlyph(148 + 5 * k, 19, text[k])) << k;

    // The display's other regions are the panel bitmap's pixels.
    {
        BitmapReader panel(player.panelBitmap);
        for (int y = 39; y < 51; y++)
            for (int x = 43; x < 256; x++)
                ASSERT_EQ(pixel(x, y), panel.pixel(x, y)) << x << "," << y;
    }

    // The caption: where the window differs from the backdrop it is blue or light grey, at the
    // bottom right; every grey pixel not over grey is edged in blue on its upper left.
    BitmapReader backdrop(player.backdropBitmap);
    int blue = 0, grey = 0;
    for (int y = 70; y < 372; y++)
        for (int x = 0; x < 368; x++) {
            COLORREF c = pixel(x, y);
            if (c == backdrop.pixel(x, y - 70))
                continue;
            ASSERT_TRUE(c == RGB(0, 0, 222) || c == RGB(222, 222, 222)) << x << "," << y;
            ASSERT_TRUE(x > 100 && y > 300 && x <= 357 && y <= 361) << x << "," << y;
            blue += c == RGB(0, 0, 222);
            grey += c == RGB(222, 222, 222);
            if (c == RGB(222, 222, 222) && pixel(x - 1, y - 1) != c) {
                ASSERT_EQ(pixel(x - 1, y - 1), RGB(0, 0, 222)) << x << "," << y;
            }
        }
    EXPECT_GT(blue, 10);
    EXPECT_GT(grey, 10);
}

TEST_F(ButtonTest, VideoFrameAndPressedRecordAndSave)
{
    openMedium(60000, 352, 288);
    player.recording = 1;
    player.savingClips = 1;
    fill(0, 0, 368, 373, RGB(1, 2, 3));
    InvalidateRect(player.mainWindow, nullptr, TRUE);
    UpdateWindow(player.mainWindow);

    EXPECT_TRUE(showsSprite(282, 13, 23, 18, 23 * 9, 18));
    EXPECT_TRUE(showsSprite(305, 37, 23, 18, 23 * 7, 18));
    // Frame strips around the video area (8, 78) 352 x 288, from the backdrop's frame.
    BitmapReader backdrop(player.backdropBitmap);
    struct Probe {
        int x, y, sx, sy;
    } probes[] = {
        { 0, 70, 0, 0 }, { 367, 76, 367, 6 }, // top strip
        { 0, 77, 0, 7 }, { 6, 365, 6, 295 }, // left strip
        { 361, 77, 361, 7 }, { 367, 365, 367, 295 }, // right strip
        { 0, 366, 0, 295 }, { 367, 372 - 0, 367, 301 }, // bottom strip
    };
    for (const Probe& p : probes)
        EXPECT_EQ(pixel(p.x, p.y), backdrop.pixel(p.sx, p.sy)) << p.x << "," << p.y;
    // The window's background brush shows in the one-pixel gap beside the video.
    EXPECT_EQ(pixel(7, 200), RGB(0, 6, 0));
}

TEST_F(ButtonTest, FullSizePaintsNothingWhilePlaying)
{
    openMedium(60000, 352, 288);
    player.fullSize = 1;
    player.isPlaying = 1;
    player.recording = 1;
    UpdateWindow(player.mainWindow); // the erase of the move is done
    fill(0, 0, 368, 70, RGB(1, 2, 3));
    InvalidateRect(player.mainWindow, nullptr, FALSE);
    UpdateWindow(player.mainWindow);
    EXPECT_TRUE(isFilled(0, 0, 368, 70, RGB(1, 2, 3)));

    // Stopped in full size: panel, buttons and display again, but no pressed Record button.
    player.isPlaying = 0;
    InvalidateRect(player.mainWindow, nullptr, FALSE);
    UpdateWindow(player.mainWindow);
    EXPECT_TRUE(showsSprite(282, 13, 23, 18, 23 * 9, 0));
    EXPECT_TRUE(showsSprite(143, 19, 5, 6, 10, 48)); // stop square
    EXPECT_EQ(player.fullSize, 1);
}
