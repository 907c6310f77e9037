// Shows the skinned window in one of a few states, for looking at it under Xvfb:
//   skin_preview idle | playing | tooltip | held
// "playing" stands a coloured picture in for the device's video window and shows recorded clips,
// the marked span and "rec"; "tooltip" rests the pointer on Power off; "held" holds both thumbs.
#include <cstring>
#include <string>

#include "app/player_state.h"
#include "platform/win32_entry.h"
#include "platform/win32_gdi.h"
#include "platform/win32_window.h"
#include "resources/program_resources.h"
#include "skin/display.h"
#include "skin/skin.h"
#include "skin/tooltip.h"
#include "skin/window_sizing.h"

// The operations of the rest of the program do nothing here.
void runButtonAction(int) { }
void seekTo(int) { }
void applyVolume() { }
void playMedium() { }
void repaintVideo() { }
void sendDeviceCommand(const char*) { }

// Set from the command line before the window exists. An unknown word behaves as a state of its
// own: a medium is open, but there is no video, tool-tip or held thumb.
static std::string scenario = "idle";

static LRESULT previewProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_PAINT:
        paintSkin(window);
        return 0;
    case WM_MOUSEMOVE:
        // The macros keep the sign of the coordinates, which a plain LOWORD would lose for
        // negative positions.
        hoverAt(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
        return 0;
    case WM_TIMER:
        // Runs on the one-second timer set in previewMain; in the other states the tick changes
        // nothing.
        if (scenario == "playing") {
            updateDisplay(player.displayText, 0x19);
            showRecText(true);
        }
        return 0;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

// A picture with colour bands, standing in for a video frame.
static LRESULT pictureProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_PAINT) {
        PAINTSTRUCT paint;
        HDC dc = BeginPaint(window, &paint);
        for (int band = 0; band < 8; band++) {
            // The colours run from (40, 90, 160) in band 0 to (215, 174, 55) in band 7, so each
            // component stays within 0 to 255.
            HBRUSH brush = CreateSolidBrush(RGB(40 + band * 25, 90 + band * 12, 160 - band * 15));
            // Multiplying before dividing makes neighbouring bands share an edge and the last one
            // end exactly at videoHeight; a height of 288 gives bands of 36 pixels.
            RECT r = { 0, band * player.videoHeight / 8, player.videoWidth,
                (band + 1) * player.videoHeight / 8 };
            FillRect(dc, &r, brush);
            DeleteObject(brush);
        }
        EndPaint(window, &paint);
        // Drawn after the bands, which would otherwise cover the text at every repaint.
        showRecText(true);
        return 0;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

// Prepares the state in the same order as the test fixture: player first, then classes, bitmaps
// and sizes, then the window. The scenario's values are added while the main window is still
// hidden.
static int previewMain(HINSTANCE instance, HINSTANCE, LPSTR, int show)
{
    initPlayerState(player);
    std::memset(player.displayText, ' ', sizeof player.displayText);
    std::strcpy(player.displayText, "TOVALINDER V1.72 1998");
    player.appInstance = instance;

    WNDCLASSA c = {};
    c.style = CS_HREDRAW | CS_VREDRAW;
    c.hCursor = LoadCursorA(nullptr, IDC_ARROW);
    c.hbrBackground = CreateSolidBrush(RGB(0, 6, 0));
    c.hInstance = instance;
    c.lpfnWndProc = previewProc;
    c.lpszClassName = "CMDLG";
    RegisterClassA(&c);
    c.lpfnWndProc = tooltipWindowProc;
    c.lpszClassName = "SHOWBOX";
    RegisterClassA(&c);
    c.lpfnWndProc = pictureProc;
    c.lpszClassName = "PICTURE";
    RegisterClassA(&c);

    player.spriteBitmap = LoadBitmapA(instance, MAKEINTRESOURCEA(1805));
    player.panelBitmap = LoadBitmapA(instance, MAKEINTRESOURCEA(1804));
    player.backdropBitmap = LoadBitmapA(instance, MAKEINTRESOURCEA(1806));
    BITMAP b = {};
    GetObjectA(player.panelBitmap, sizeof b, &b);
    player.panelWidth = b.bmWidth;
    player.panelHeight = b.bmHeight;
    GetObjectA(player.backdropBitmap, sizeof b, &b);
    player.backdropWidth = b.bmWidth;
    player.backdropHeight = b.bmHeight;
    LOGPEN pen = { PS_SOLID, { 1, 0 }, RGB(255, 0, 0) };
    player.markPen = CreatePenIndirect(&pen);

    WindowPlacement idle = idleLayout();
    player.windowX = idle.x;
    player.windowY = idle.y;
    player.mainWindow = CreateWindowExA(0, "CMDLG", "Tovalinder", WS_POPUP, idle.x, idle.y,
        idle.width, idle.height, nullptr, nullptr, instance, nullptr);

    if (scenario != "idle") {
        player.deviceOpen = 1;
        // 74 min 5 s is 4,445,000 ms, and 45 percent of it is 2,000,250 ms. The intermediate
        // product, 200,025,000, still fits in an int.
        player.lengthMs = (74 * 60 + 5) * 1000;
        player.positionMs = player.lengthMs * 45 / 100;
        player.volume = 700;
        // Padded to 21 characters, the length of the title it replaces, so nothing of the old text
        // remains.
        std::strcpy(player.displayText, "MOVIE.MPG  [01/03]   ");
    }
    if (scenario == "playing") {
        // Needed before the layout call, and pictureProc also takes the size of its bands from
        // these fields.
        player.videoWidth = 352;
        player.videoHeight = 288;
        WindowPlacement v = normalVideoLayout();
        player.videoWindow = CreateWindowExA(0, "PICTURE", "", WS_CHILD | WS_VISIBLE, v.x, v.y,
            v.width, v.height, player.mainWindow, nullptr, instance, nullptr);
        InvalidateRect(player.videoWindow, nullptr, TRUE);
        WindowPlacement m = normalMainLayout();
        MoveWindow(player.mainWindow, m.x, m.y, m.width, m.height, TRUE);
        // The recorded position has to follow the move, because tool-tips are placed relative to
        // it.
        player.windowX = m.x;
        player.windowY = m.y;
        // The clips cover 222,250 to 555,625 ms and 1,111,250 to 1,481,666 ms. The marked span
        // below runs from 1,778,000 to 2,000,250 ms, so the three do not overlap and can be told
        // apart.
        player.clipList[0] = { player.lengthMs / 20, player.lengthMs / 8, 1, 0, 0, -1, -1 };
        player.clipList[1] = { player.lengthMs / 4, player.lengthMs / 3, 1, 0, 0, -1, -1 };
        player.clipCount = 2;
        player.markIn = player.lengthMs * 2 / 5;
        player.markOut = player.positionMs;
        player.recording = 1;
        // While this is set, hovering over a button creates no tool-tip.
        player.isPlaying = 1;
    }
    if (scenario == "held") {
        // Replaces only the places in the sprite sheet the thumbs are drawn from, so they look
        // held without any mouse press.
        player.progressThumbSrc = { 259, 40 };
        player.volumeThumbSrc = { 211, 40 };
    }

    // Shown only now, so the first paint already has the scenario's complete state.
    ShowWindow(player.mainWindow, show);
    UpdateWindow(player.mainWindow);
    SetTimer(player.mainWindow, 200, 1000, nullptr);
    if (scenario == "tooltip")
        hoverAt(skinButtons[12].x + 5, skinButtons[12].y + 5);

    MSG msg;
    // The null window filter also fetches messages for the tool-tip and the video window, so their
    // timers and repaints depend on this loop.
    while (GetMessageA(&msg, nullptr, 0, 0)) {
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
    return 0;
}

int main(int argc, char** argv)
{
    if (argc > 1)
        scenario = argv[1];
    // Has to come before previewMain, which loads the bitmaps by resource number.
    registerProgramResources();
    // The count of 1 covers the program name alone, as the scenario word has already been taken
    // above.
    return runWinMain(1, argv, previewMain);
}
