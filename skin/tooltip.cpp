// Button tool-tips and the "rec" text on the video window.
#include "skin/tooltip.h"

#include <cstring>

#include "app/player_state.h"
#include "platform/win32_gdi.h"
#include "platform/win32_window.h"
#include "skin/skin.h"

const char* const tooltipTexts[buttonCount] = {
    "Last file /track",
    "Play /pause",
    "Pause /resume",
    "Stop playing",
    "Next file /track",
    "Backward seek",
    "Forward seek",
    "Save recording",
    "Capture PIC",
    "Start /stop recording MPG",
    "Normal /full size",
    "About Tovalinder",
    "Power off",
    "Main menu",
};

constexpr UINT tooltipTickMs = 100;
constexpr int tooltipShowAfterMs = 500; // shown on the tick after this age, at 600 ms
constexpr int tooltipEndMs = 8001; // destroyed on the tick that reaches it, at 8.1 s
constexpr int tooltipGapY = 4; // pixels between the button and its tool-tip

static void endTooltip()
{
    DestroyWindow(player.tooltipWindow);
    player.hoverButton = hoverNone;
    player.tooltipShown = 0;
}

void hoverAt(int x, int y)
{
    if (player.isPlaying || player.fullSize)
        return;
    int i = hitTestButton(x, y);
    if (i == buttonNone) {
        if (player.tooltipShown)
            endTooltip();
        return;
    }
    // The same button shows no second tool-tip until the pointer has left the buttons while one
    // was shown, or another button's tool-tip was created.
    if (player.tooltipShown) {
        if (i == player.hoverButton)
            return;
        DestroyWindow(player.tooltipWindow);
    }
    if (i == player.hoverButton)
        return;

    const char* text = tooltipTexts[i];
    SIZE size = { 0, 0 };
    HDC dc = GetDC(player.mainWindow);
    GetTextExtentPointA(dc, text, int(std::strlen(text)), &size);
    ReleaseDC(player.mainWindow, dc);

    player.hoverButton = i;
    player.tooltipWindow
        = CreateWindowExA(0, "SHOWBOX", "", WS_POPUP, player.windowX + skinButtons[i].x,
            player.windowY + skinButtons[i].y + buttonHeight + tooltipGapY, size.cx + 1,
            size.cy + 1, player.mainWindow, nullptr, player.appInstance, nullptr);
}

LRESULT tooltipWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_CREATE:
        SetTimer(window, tooltipTimerId, tooltipTickMs, nullptr);
        player.tooltipAgeMs = 0;
        player.tooltipShown = 1;
        return 0;
    case WM_TIMER:
        player.tooltipAgeMs += tooltipTickMs;
        if (player.tooltipAgeMs > tooltipShowAfterMs)
            ShowWindow(player.tooltipWindow, SW_SHOW);
        if (player.tooltipAgeMs >= tooltipEndMs)
            DestroyWindow(window);
        return 0;
    case WM_PAINT: {
        PAINTSTRUCT paint;
        HDC dc = BeginPaint(window, &paint);
        if (player.hoverButton >= 0 && player.hoverButton < buttonCount) {
            const char* text = tooltipTexts[player.hoverButton];
            SetBkMode(dc, OPAQUE);
            SetBkColor(dc, RGB(255, 255, 255));
            SetTextColor(dc, RGB(0, 0, 0));
            TextOutA(dc, 0, 0, text, int(std::strlen(text)));
        }
        EndPaint(window, &paint);
        return 0;
    }
    case WM_DESTROY:
        KillTimer(window, tooltipTimerId);
        player.tooltipShown = 0;
        return 0;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

void showRecText(bool on)
{
    if (!player.videoWindow)
        return;
    int x = 8;
    int y = 6;
    // In a display rectangle larger than the screen the text keeps its distance from the screen's
    // corner rather than from the window's.
    if (player.deviceOpen && player.fullSize && player.FU && player.PC) {
        int overX = (GetSystemMetrics(SM_CXSCREEN) - player.PW) / 2;
        int overY = (GetSystemMetrics(SM_CYSCREEN) - player.PH) / 2;
        if (overX < 0)
            x -= overX;
        if (overY < 0)
            y -= overY;
    }
    HDC dc = GetDC(player.videoWindow);
    SetBkMode(dc, TRANSPARENT);
    // In the normal layout the display's activity mark advances the blink phase.
    if (player.fullSize)
        player.blinkCounter++;
    COLORREF colour = RGB(0, 0, 0);
    if (on)
        colour = ((player.blinkCounter & 1) == 0) ? RGB(255, 0, 0) : RGB(128, 0, 0);
    SetTextColor(dc, colour);
    TextOutA(dc, x, y, "rec", 3);
    ReleaseDC(player.videoWindow, dc);
}
