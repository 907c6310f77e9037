// Button tool-tips (their timing by the window's own ticks, placement, replacement and the hover
// memory) and the "rec" text on the video window.
#include <algorithm>
#include <cstring>
#include <gtest/gtest.h>
#include <tuple>

#include "app/player_state.h"
#include "platform/win32_gdi.h"
#include "platform/win32_window.h"
#include "skin/skin.h"
#include "skin/tooltip.h"
#include "skin_fixture.h"

using TooltipTest = SkinTest;

static void hoverOver(int index)
{
    hoverAt(skinButtons[index].x + 3, skinButtons[index].y + 3);
}

static void tick(int count)
{
    for (int i = 0; i < count && player.tooltipShown; i++)
        SendMessageA(player.tooltipWindow, WM_TIMER, tooltipTimerId, 0);
}

TEST_F(TooltipTest, ShownAfterSixTicksEndedOnTheEightyFirst)
{
    hoverOver(12);
    ASSERT_EQ(player.tooltipShown, 1);
    HWND tip = player.tooltipWindow;
    EXPECT_EQ(player.hoverButton, 12);
    EXPECT_FALSE(IsWindowVisible(tip));
    tick(5);
    EXPECT_FALSE(IsWindowVisible(tip));
    tick(1);
    EXPECT_TRUE(IsWindowVisible(tip));
    EXPECT_EQ(player.tooltipAgeMs, 600);

    // 4 pixels below the button, aligned with its left edge, one pixel larger than the text.
    RECT r;
    GetWindowRect(tip, &r);
    SIZE text;
    HDC dc = GetDC(player.mainWindow);
    GetTextExtentPointA(dc, "Power off", 9, &text);
    ReleaseDC(player.mainWindow, dc);
    EXPECT_EQ(r.left, player.windowX + 332);
    EXPECT_EQ(r.top, player.windowY + 37 + 18 + 4);
    EXPECT_EQ(r.right - r.left, text.cx + 1);
    EXPECT_EQ(r.bottom - r.top, text.cy + 1);

    tick(74);
    EXPECT_TRUE(IsWindow(tip));
    EXPECT_EQ(player.tooltipAgeMs, 8000);
    tick(1);
    EXPECT_FALSE(IsWindow(tip));
    EXPECT_EQ(player.tooltipShown, 0);

    // The same button shows nothing again until the pointer has left the buttons with a tool-tip
    // shown, or another button's tool-tip was created.
    hoverOver(12);
    EXPECT_EQ(player.tooltipShown, 0);
    hoverAt(200, 60);
    hoverOver(12);
    EXPECT_EQ(player.tooltipShown, 0);
    hoverOver(11);
    hoverOver(12);
    EXPECT_EQ(player.tooltipShown, 1);
    EXPECT_EQ(player.hoverButton, 12);
}

// The tool-tip's own timer 119 drives it when messages flow.
TEST_F(TooltipTest, ItsOwnTimerShowsIt)
{
    hoverOver(5);
    HWND tip = player.tooltipWindow;
    MSG msg;
    for (int i = 0; i < 500 && player.tooltipShown && player.tooltipAgeMs < 600; i++) {
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE))
            DispatchMessageA(&msg);
        Sleep(10);
    }
    EXPECT_EQ(player.tooltipAgeMs, 600);
    EXPECT_TRUE(IsWindowVisible(tip));
}

TEST_F(TooltipTest, BlackOnWhiteWithBackgroundEdge)
{
    hoverOver(0);
    HWND tip = player.tooltipWindow;
    tick(6);
    UpdateWindow(tip);
    RECT r;
    GetClientRect(tip, &r);
    int black = 0, white = 0;
    for (int y = 0; y < r.bottom; y++)
        for (int x = 0; x < r.right; x++) {
            COLORREF c = windowPixel(tip, x, y);
            if (x == r.right - 1 || y == r.bottom - 1) {
                ASSERT_EQ(c, RGB(0, 6, 0)) << x << "," << y;
                continue;
            }
            ASSERT_TRUE(GetRValue(c) == GetGValue(c) && GetGValue(c) == GetBValue(c))
                << x << "," << y;
            black += c == RGB(0, 0, 0);
            white += c == RGB(255, 255, 255);
        }
    EXPECT_GT(black, 20);
    EXPECT_GT(white, black);
}

TEST_F(TooltipTest, NeighbourReplacesAndLeavingEnds)
{
    hoverOver(1);
    HWND first = player.tooltipWindow;
    tick(7);
    hoverAt(skinButtons[1].x + 10, skinButtons[1].y + 10); // still the same button
    EXPECT_EQ(player.tooltipWindow, first);
    hoverOver(2);
    EXPECT_FALSE(IsWindow(first));
    ASSERT_EQ(player.tooltipShown, 1);
    EXPECT_EQ(player.hoverButton, 2);
    EXPECT_FALSE(IsWindowVisible(player.tooltipWindow)); // hidden again for 0.6 s
    EXPECT_EQ(player.tooltipAgeMs, 0);

    HWND second = player.tooltipWindow;
    hoverAt(200, 60);
    EXPECT_FALSE(IsWindow(second));
    EXPECT_EQ(player.tooltipShown, 0);
    EXPECT_EQ(player.hoverButton, hoverNone);
}

TEST_F(TooltipTest, NoneWhilePlayingOrInFullSizeAndReleaseEndsIt)
{
    player.isPlaying = 1;
    hoverOver(3);
    EXPECT_EQ(player.tooltipShown, 0);
    player.isPlaying = 0;
    player.fullSize = 1;
    hoverOver(3);
    EXPECT_EQ(player.tooltipShown, 0);
    player.fullSize = 0;

    hoverOver(3);
    ASSERT_EQ(player.tooltipShown, 1);
    HWND tip = player.tooltipWindow;
    // Playback suppresses new tool-tips but does not end a shown one.
    player.isPlaying = 1;
    hoverAt(200, 60);
    EXPECT_TRUE(IsWindow(tip));
    player.isPlaying = 0;
    releaseButtonAt(200, 60);
    EXPECT_FALSE(IsWindow(tip));
    EXPECT_EQ(player.tooltipShown, 0);
    EXPECT_EQ(player.hoverButton, 3); // kept after a release
}

// "rec": the bounding box of its red pixels in the video window.
struct InkBox {
    int left = 1 << 30, top = 1 << 30, count = 0;
};

static InkBox inkOf(COLORREF colour)
{
    InkBox box;
    RECT r;
    GetClientRect(player.videoWindow, &r);
    for (int y = 0; y < r.bottom; y++)
        for (int x = 0; x < r.right; x++)
            if (windowPixel(player.videoWindow, x, y) == colour) {
                box.left = std::min(box.left, x);
                box.top = std::min(box.top, y);
                box.count++;
            }
    return box;
}

static void clearVideo()
{
    HDC dc = GetDC(player.videoWindow);
    HBRUSH brush = CreateSolidBrush(RGB(10, 20, 30));
    RECT r = { 0, 0, 700, 500 };
    FillRect(dc, &r, brush);
    DeleteObject(brush);
    ReleaseDC(player.videoWindow, dc);
}

TEST_F(TooltipTest, RecColoursAndBlinkParity)
{
    showRecText(true); // nothing without a video window
    openMedium(60000, 352, 288);
    struct Case {
        bool on;
        int fullSize, blinkBefore;
        COLORREF colour;
        int blinkAfter;
    } cases[] = {
        { true, 0, 4, RGB(255, 0, 0), 4 },
        { true, 0, 5, RGB(128, 0, 0), 5 },
        { true, 1, 4, RGB(128, 0, 0), 5 }, // full size advances the phase itself
        { true, 1, 5, RGB(255, 0, 0), 6 },
        { false, 0, 4, RGB(0, 0, 0), 4 },
    };
    for (const Case& c : cases) {
        clearVideo();
        player.fullSize = c.fullSize;
        player.FU = 0; // Keep Ratio: no overhang shift
        player.blinkCounter = c.blinkBefore;
        showRecText(c.on);
        EXPECT_GT(inkOf(c.colour).count, 5) << c.blinkBefore;
        EXPECT_EQ(player.blinkCounter, c.blinkAfter);
    }
}

// In a display rectangle larger than the screen, "rec" moves by the overhang: (14, 10) in the
// window for the default rectangle on a 640 x 480 screen.
TEST_F(TooltipTest, RecKeepsItsDistanceFromTheScreenCorner)
{
    openMedium(60000, 352, 288);
    MoveWindow(player.videoWindow, 8, 78, 652, 489, FALSE);
    clearVideo();
    player.blinkCounter = 0;
    showRecText(true);
    InkBox normal = inkOf(RGB(255, 0, 0));
    ASSERT_GT(normal.count, 5);
    EXPECT_GE(normal.left, 8);
    EXPECT_GE(normal.top, 6);

    ASSERT_EQ(player.PW, 652);
    ASSERT_EQ(player.PH, 489);
    player.fullSize = 1; // FU and PC are on by default
    player.blinkCounter = 1;
    clearVideo();
    showRecText(true);
    InkBox full = inkOf(RGB(255, 0, 0));
    EXPECT_EQ(full.left - normal.left, 6);
    EXPECT_EQ(full.top - normal.top, 4);

    // Without the centred rectangle, or with a rectangle inside the screen, no shift.
    for (auto [PC, PW, PH] : { std::tuple { 0, 652, 489 }, { 1, 600, 400 } }) {
        player.PC = PC;
        player.PW = PW;
        player.PH = PH;
        player.blinkCounter = 1;
        clearVideo();
        showRecText(true);
        InkBox box = inkOf(RGB(255, 0, 0));
        EXPECT_EQ(box.left, normal.left) << PC;
        EXPECT_EQ(box.top, normal.top) << PC;
    }
}
