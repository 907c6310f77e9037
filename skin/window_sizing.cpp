// Window layouts, full size mode and stopping playback back to the normal presentation.
#include "skin/window_sizing.h"

#include "app/player_state.h"
#include "platform/win32_window.h"
#include "playback/transport.h"
#include "skin/device_command.h"
#include "skin/display.h"

// Computes window rectangles from the screen size and the sizes in player, and moves the main and
// video windows between the normal and full size layouts. setFullSize chooses the layout and
// stores the mode; stopPlayback halts the device and can bring back the normal layout. Both record
// the main window's corner in windowX and windowY, from which hoverAt places tool-tips, and both
// balance hidden cursors through cursorHideCount.
static int screenWidthNow()
{
    return GetSystemMetrics(SM_CXSCREEN);
}
static int screenHeightNow()
{
    return GetSystemMetrics(SM_CYSCREEN);
}

WindowPlacement idleLayout()
{
    const PlayerState& p = player;
    return { (screenWidthNow() - p.panelWidth) / 2,
        (screenHeightNow() - p.panelHeight - p.backdropHeight) / 2, p.panelWidth,
        p.panelHeight + p.backdropHeight };
}

// The 15 extra rows are 8 above the video and 7 below it, the frame that paintVideoFrame draws.
WindowPlacement normalMainLayout()
{
    const PlayerState& p = player;
    return { (screenWidthNow() - p.panelWidth) / 2,
        (screenHeightNow() - p.videoHeight - p.panelHeight - 14) / 2, p.panelWidth,
        p.panelHeight + p.videoHeight + 15 };
}

WindowPlacement normalVideoLayout()
{
    return { 8, player.panelHeight + 8, player.videoWidth, player.videoHeight };
}

// Tries the full screen width first and falls back to the full height. On a 1920 x 1080 screen a
// 640 x 480 video would need 1440 rows, so it becomes 1440 x 1080 at x 240.
WindowPlacement fitRectangle()
{
    const int sw = screenWidthNow();
    const int sh = screenHeightNow();
    const int vw = player.videoWidth;
    const int vh = player.videoHeight;
    if (vw <= 0 || vh <= 0)
        return { 0, 0, 0, 0 };
    int h = sw * vh / vw;
    if (h <= sh)
        return { 0, (sh - h) / 2, sw, h };
    int w = sh * vw / vh;
    return { (sw - w) / 2, 0, w, sh };
}

static void moveTo(HWND window, const WindowPlacement& r)
{
    MoveWindow(window, r.x, r.y, r.width, r.height, TRUE);
}

static void recordPosition(const WindowPlacement& r)
{
    player.windowX = r.x;
    player.windowY = r.y;
}

// ShowCursor keeps a counter, so each hide needs its own show; the loop undoes them all, and a
// second call does nothing.
static void restoreCursor()
{
    while (player.cursorHideCount < 0) {
        ShowCursor(TRUE);
        player.cursorHideCount++;
    }
}

// Places the main and the video window for full size mode as FU and PC choose.
static void applyFullSizeLayout(const WindowPlacement& fit)
{
    const PlayerState& p = player;
    WindowPlacement main;
    WindowPlacement video = { 0, 0, p.PW, p.PH };
    if (!p.FU) {
        main = { 0, 0, screenWidthNow(), screenHeightNow() };
        video = fit;
    } else if (p.PC) {
        // A PW wider than the screen gives a negative x, which showRecText compensates for.
        main = { (screenWidthNow() - p.PW) / 2, (screenHeightNow() - p.PH) / 2, p.PW, p.PH };
    } else {
        main = { p.PX, p.PY, p.PW, p.PH };
    }
    moveTo(p.mainWindow, main);
    moveTo(p.videoWindow, video);
}

void setFullSize(int toggle)
{
    // With toggle 0 the current mode is applied again. player.fullSize keeps its old value until
    // the end, so the redraw below does nothing when full size mode is being left.
    int mode = toggle ? !player.fullSize : player.fullSize;
    updateDisplay(player.displayText, displayAll);

    if (!player.videoWindow) {
        WindowPlacement idle = idleLayout();
        recordPosition(idle);
        moveTo(player.mainWindow, idle);
        SetActiveWindow(player.mainWindow);
        player.fullSize = mode;
        return;
    }
    // A video window without a source size (the panel-only presentation) has no picture to fit:
    // the windows stay as they are and only the mode is recorded.
    if (player.videoWidth <= 0 || player.videoHeight <= 0) {
        player.fullSize = mode;
        return;
    }

    WindowPlacement fit = fitRectangle();
    if (player.deviceOpen && mode) {
        player.windowX = 0;
        player.windowY = 0;
        applyFullSizeLayout(fit);
        ShowCursor(FALSE);
        player.cursorHideCount--;
    } else if (player.deviceOpen) {
        WindowPlacement main = normalMainLayout();
        recordPosition(main);
        moveTo(player.mainWindow, main);
        moveTo(player.videoWindow, normalVideoLayout());
        restoreCursor();
    }
    repaintVideo();
    player.fullSize = mode;
}

// relayout 0 keeps the windows in place, as a slider press needs. fullSize is not changed here,
// and while it is set the final redraw draws nothing.
void stopPlayback(int relayout)
{
    player.isPlaying = 0;
    if (!player.videoWindow) {
        // Playing a medium without a video window hides the main window.
        ShowWindow(player.mainWindow, SW_SHOW);
        recordPosition(idleLayout());
    } else {
        WindowPlacement main = normalMainLayout();
        recordPosition(main);
        if (relayout) {
            moveTo(player.mainWindow, main);
            moveTo(player.videoWindow, normalVideoLayout());
        }
        if (!player.fullSize || relayout)
            restoreCursor();
    }
    // "wait" holds the call until the device has carried out the stop.
    sendDeviceCommand("stop xyzmpeg wait");
    // The test keeps a second call from starting the timer again.
    if (player.displayTimerId == 0)
        player.displayTimerId = SetTimer(player.mainWindow, displayTimerIdValue, 1000, nullptr);
    updateDisplay(player.displayText, displayAll);
}
