// Window layouts on the 640 x 480 screen, full size mode with its cursor balance, and stopping.
#include <gtest/gtest.h>

#include "app/player_state.h"
#include "platform/testing.h"
#include "platform/win32_window.h"
#include "skin/window_sizing.h"
#include "skin_fixture.h"

using WindowSizingTest = SkinTest;

static WindowPlacement screenRect(HWND window)
{
    RECT r;
    GetWindowRect(window, &r);
    return { r.left, r.top, r.right - r.left, r.bottom - r.top };
}

// The video window's rectangle in the main window's client coordinates.
static WindowPlacement clientRect(HWND video)
{
    WindowPlacement r = screenRect(video);
    POINT origin = { 0, 0 };
    ClientToScreen(player.mainWindow, &origin);
    return { r.x - origin.x, r.y - origin.y, r.width, r.height };
}

static void expectPlacement(
    const WindowPlacement& got, const WindowPlacement& want, const char* what)
{
    EXPECT_EQ(got.x, want.x) << what;
    EXPECT_EQ(got.y, want.y) << what;
    EXPECT_EQ(got.width, want.width) << what;
    EXPECT_EQ(got.height, want.height) << what;
}

TEST_F(WindowSizingTest, FullSizeLayouts)
{
    ASSERT_EQ(GetSystemMetrics(SM_CXSCREEN), 640);
    ASSERT_EQ(GetSystemMetrics(SM_CYSCREEN), 480);
    struct Case {
        const char* name;
        int videoWidth, videoHeight, FU, PC;
        WindowPlacement main, video;
    } cases[] = {
        { "keep ratio 352x240", 352, 240, 0, 1, { 0, 0, 640, 480 }, { 0, 22, 640, 436 } },
        { "keep ratio 352x288", 352, 288, 0, 1, { 0, 0, 640, 480 }, { 27, 0, 586, 480 } },
        { "full size centred", 352, 288, 1, 1, { -6, -4, 652, 489 }, { 0, 0, 652, 489 } },
        { "full size placed", 352, 288, 1, 0, { 30, 20, 500, 400 }, { 0, 0, 500, 400 } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        openMedium(60000, c.videoWidth, c.videoHeight);
        player.FU = c.FU;
        player.PC = c.PC;
        if (!c.PC) {
            player.PX = 30;
            player.PY = 20;
            player.PW = 500;
            player.PH = 400;
        }
        setFullSize(1);
        EXPECT_EQ(player.fullSize, 1);
        expectPlacement(screenRect(player.mainWindow), c.main, "main");
        expectPlacement(clientRect(player.videoWindow), c.video, "video");
        EXPECT_EQ(player.windowX, 0);
        EXPECT_EQ(player.windowY, 0);
        EXPECT_EQ(player.cursorHideCount, -1);
        EXPECT_EQ(outsideCalls.back(), "device update xyzmpeg paint wait");
        setFullSize(1);
        EXPECT_EQ(player.fullSize, 0);
        EXPECT_EQ(player.cursorHideCount, 0);
        DestroyWindow(player.videoWindow);
        player.videoWindow = nullptr;
        player.PW = 652;
        player.PH = 489;
    }
}

TEST_F(WindowSizingTest, NormalLayoutAndCursorBalance)
{
    openMedium(60000, 352, 288);
    MoveWindow(player.mainWindow, 0, 0, 100, 100, FALSE);
    setFullSize(0);
    expectPlacement(screenRect(player.mainWindow), { 136, 54, 368, 373 }, "main");
    expectPlacement(clientRect(player.videoWindow), { 8, 78, 352, 288 }, "video");
    EXPECT_EQ(player.windowX, 136);
    EXPECT_EQ(player.windowY, 54);

    // Each application of full size hides the cursor once more; one restore brings it all back.
    setFullSize(1);
    setFullSize(0);
    setFullSize(0);
    EXPECT_EQ(player.cursorHideCount, -3);
    EXPECT_TRUE(cursorHiddenForTesting());
    setFullSize(1);
    EXPECT_EQ(player.cursorHideCount, 0);
    EXPECT_FALSE(cursorHiddenForTesting());
    EXPECT_EQ(player.fullSize, 0);
}

TEST_F(WindowSizingTest, StopInFullSize)
{
    openMedium(60000, 352, 288);
    setFullSize(1);
    player.isPlaying = 1;
    player.displayTimerId = 0;

    // Without re-layout (Stop button): the window and the hidden cursor stay in full size.
    outsideCalls.clear();
    stopPlayback(0);
    EXPECT_EQ(player.isPlaying, 0);
    EXPECT_EQ(player.fullSize, 1);
    EXPECT_EQ(player.cursorHideCount, -1);
    expectPlacement(screenRect(player.mainWindow), { -6, -4, 652, 489 }, "main");
    EXPECT_EQ(player.windowX, 136); // the normal position is recorded all the same
    EXPECT_EQ(player.windowY, 54);
    EXPECT_NE(player.displayTimerId, 0u);
    EXPECT_EQ(outsideCalls, std::vector<std::string>({ "device stop xyzmpeg wait" }));

    // With re-layout (Space): the normal layout with the cursor, full size mode still chosen.
    player.isPlaying = 1;
    stopPlayback(1);
    EXPECT_EQ(player.fullSize, 1);
    EXPECT_EQ(player.cursorHideCount, 0);
    expectPlacement(screenRect(player.mainWindow), { 136, 54, 368, 373 }, "main");
    expectPlacement(clientRect(player.videoWindow), { 8, 78, 352, 288 }, "video");
}

TEST_F(WindowSizingTest, WithoutVideoWindowOnlyTheModeChanges)
{
    openMedium(60000);
    setFullSize(1);
    EXPECT_EQ(player.fullSize, 1);
    EXPECT_EQ(player.cursorHideCount, 0);
    expectPlacement(screenRect(player.mainWindow), { 136, 54, 368, 372 }, "main");
    EXPECT_TRUE(outsideCalls.empty());

    // Stopping shows the main window again (playing such a medium hides it).
    ShowWindow(player.mainWindow, SW_HIDE);
    stopPlayback(0);
    EXPECT_TRUE(IsWindowVisible(player.mainWindow));
    EXPECT_EQ(player.windowX, 136);
    EXPECT_EQ(player.windowY, 54);
}

// A video window without a source size has no picture to fit: nothing moves, nothing divides.
TEST_F(WindowSizingTest, UnknownSourceSizeKeepsThePanelOnlyWindow)
{
    openMedium(60000, 352, 288);
    player.videoWidth = 0;
    player.videoHeight = 0;
    MoveWindow(player.mainWindow, 136, 54, 368, 70, FALSE);
    setFullSize(1);
    EXPECT_EQ(player.fullSize, 1);
    EXPECT_EQ(player.cursorHideCount, 0);
    expectPlacement(screenRect(player.mainWindow), { 136, 54, 368, 70 }, "main");
    expectPlacement(fitRectangle(), { 0, 0, 0, 0 }, "fit");
}
