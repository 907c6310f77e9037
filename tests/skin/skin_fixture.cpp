// The skin's test window: class "CMDLG" painted by paintSkin, class "SHOWBOX" for tool-tips.
#include "skin_fixture.h"

#include <cstring>

#include "app/player_state.h"
#include "platform/win32_gdi.h"
#include "platform/win32_window.h"
#include "resources/program_resources.h"
#include "skin/display.h"
#include "skin/skin.h"
#include "skin/tooltip.h"
#include "skin/window_sizing.h"

// Gives each test a real main window drawn by paintSkin, and reads its pixels back through GDI.
// SetUp registers the window classes, resets the shared player state, fills it with bitmaps and
// sizes, and only then creates and paints the window; TearDown releases those handles. The
// functions below that replace the rest of the program append text to outsideCalls, which SetUp
// empties so that no test sees another's calls. The pixel checks compare the window with the
// sprite sheet or with one colour.
std::vector<std::string> outsideCalls;

// The parts the skin reaches at the program's link, recorded here.
void runButtonAction(int index)
{
    outsideCalls.push_back("button " + std::to_string(index));
}
void seekTo(int positionMs)
{
    outsideCalls.push_back("seekTo " + std::to_string(positionMs));
}
void applyVolume()
{
    outsideCalls.push_back("applyVolume");
}
void playMedium()
{
    outsideCalls.push_back("playMedium");
}
void sendDeviceCommand(const char* command)
{
    outsideCalls.push_back(std::string("device ") + command);
}
void repaintVideo()
{
    // Without a video window nothing is logged, so a test can expect outsideCalls to stay empty.
    if (player.videoWindow)
        sendDeviceCommand("update xyzmpeg paint wait");
}

static LRESULT testMainProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_PAINT) {
        paintSkin(window);
        return 0;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

static LRESULT videoProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    return DefWindowProcA(window, message, wParam, lParam);
}

static void registerClassesOnce()
{
    // Window classes outlive a single test, and registering the same name again would fail, so
    // this runs once per process.
    static bool done = false;
    if (done)
        return;
    done = true;
    registerProgramResources();
    WNDCLASSA c = {};
    c.style = CS_HREDRAW | CS_VREDRAW;
    c.hCursor = LoadCursorA(nullptr, IDC_ARROW);
    c.hbrBackground = CreateSolidBrush(RGB(0, 6, 0));
    c.lpfnWndProc = testMainProc;
    c.lpszClassName = "CMDLG";
    RegisterClassA(&c);
    // The structure is reused, so SHOWBOX keeps the RGB(0, 6, 0) brush; the tool-tip test looks
    // for that colour along the right and bottom edges.
    c.lpfnWndProc = tooltipWindowProc;
    c.lpszClassName = "SHOWBOX";
    RegisterClassA(&c);
    c.lpfnWndProc = videoProc;
    c.lpszClassName = "TESTVIDEO";
    c.hbrBackground = CreateSolidBrush(RGB(0, 0, 0));
    RegisterClassA(&c);
}

void SkinTest::SetUp()
{
    registerClassesOnce();
    outsideCalls.clear();
    initPlayerState(player);
    // The text is 21 characters long, so its terminator lands at index 21 and the rest of the
    // buffer stays spaces.
    std::memset(player.displayText, ' ', sizeof player.displayText);
    std::strcpy(player.displayText, "TOVALINDER V1.72 1998");
    player.appInstance = GetModuleHandleA(nullptr);
    player.spriteBitmap = LoadBitmapA(player.appInstance, MAKEINTRESOURCEA(1805));
    player.panelBitmap = LoadBitmapA(player.appInstance, MAKEINTRESOURCEA(1804));
    player.backdropBitmap = LoadBitmapA(player.appInstance, MAKEINTRESOURCEA(1806));
    BITMAP b = {};
    GetObjectA(player.panelBitmap, sizeof b, &b);
    player.panelWidth = b.bmWidth;
    player.panelHeight = b.bmHeight;
    GetObjectA(player.backdropBitmap, sizeof b, &b);
    player.backdropWidth = b.bmWidth;
    player.backdropHeight = b.bmHeight;
    player.screenWidth = GetSystemMetrics(SM_CXSCREEN);
    player.screenHeight = GetSystemMetrics(SM_CYSCREEN);
    // Deliberately larger than the screen: 640 x 480 gives 652 x 489, which the full size tests
    // expect centred at (-6, -4).
    player.PW = player.screenWidth + 12;
    player.PH = player.screenHeight + 9;
    LOGPEN pen = { PS_SOLID, { 1, 0 }, RGB(255, 0, 0) };
    player.markPen = CreatePenIndirect(&pen);
    WindowPlacement idle = idleLayout();
    player.windowX = idle.x;
    player.windowY = idle.y;
    player.mainWindow = CreateWindowExA(0, "CMDLG", "Tovalinder", WS_POPUP, idle.x, idle.y,
        idle.width, idle.height, nullptr, nullptr, player.appInstance, nullptr);
    // A failure here leaves SetUp at once and GoogleTest skips the test body, but TearDown still
    // runs.
    ASSERT_NE(player.mainWindow, nullptr);
    ShowWindow(player.mainWindow, SW_SHOW);
    // Sends WM_PAINT straight to the window procedure, so the skin is drawn before the test reads
    // pixels, without a message loop.
    UpdateWindow(player.mainWindow);
}

void SkinTest::TearDown()
{
    if (player.tooltipShown)
        DestroyWindow(player.tooltipWindow);
    // Also destroys the video window, if there is one, because that is a child of this window.
    DestroyWindow(player.mainWindow);
    DeleteObject(player.spriteBitmap);
    DeleteObject(player.panelBitmap);
    DeleteObject(player.backdropBitmap);
    DeleteObject(player.markPen);
    // The cursor's display count outlasts the test, so each outstanding hide is undone: a count of
    // -3 takes three ShowCursor(TRUE) calls.
    while (player.cursorHideCount < 0) {
        ShowCursor(TRUE);
        player.cursorHideCount++;
    }
}

// The source size is stored before the layouts are requested, since they take no arguments and
// work from player. The main window moves, but player.windowX and player.windowY keep the idle
// position.
void SkinTest::openMedium(int lengthMs, int videoWidth, int videoHeight)
{
    player.deviceOpen = 1;
    player.lengthMs = lengthMs;
    if (videoWidth > 0) {
        player.videoWidth = videoWidth;
        player.videoHeight = videoHeight;
        WindowPlacement v = normalVideoLayout();
        player.videoWindow = CreateWindowExA(0, "TESTVIDEO", "", WS_CHILD | WS_VISIBLE, v.x, v.y,
            v.width, v.height, player.mainWindow, nullptr, player.appInstance, nullptr);
        WindowPlacement m = normalMainLayout();
        MoveWindow(player.mainWindow, m.x, m.y, m.width, m.height, TRUE);
    }
}

COLORREF windowPixel(HWND window, int x, int y)
{
    // GetPixel returns CLR_INVALID for a point outside the visible client area, and that value
    // equals no RGB colour.
    HDC dc = GetDC(window);
    COLORREF c = GetPixel(dc, x, y);
    ReleaseDC(window, dc);
    return c;
}

COLORREF SkinTest::pixel(int x, int y)
{
    return windowPixel(player.mainWindow, x, y);
}

// A bitmap can be selected into one memory context at a time, so a bitmap is selected only while
// it is read.
BitmapReader::BitmapReader(HBITMAP bitmap)
    : dc(CreateCompatibleDC(nullptr))
    , previous(SelectObject(dc, bitmap))
{
}

BitmapReader::~BitmapReader()
{
    // The bitmap must leave the context before the context is deleted, so that the skin can select
    // it again.
    SelectObject(dc, previous);
    DeleteDC(dc);
}

COLORREF BitmapReader::pixel(int x, int y) const
{
    return GetPixel(dc, x, y);
}

// Compares pixel by pixel and stops at the first difference, since both loop conditions test the
// result so far.
bool SkinTest::showsSprite(int x, int y, int w, int h, int sx, int sy)
{
    BitmapReader sprites(player.spriteBitmap);
    HDC dc = GetDC(player.mainWindow);
    bool same = true;
    for (int j = 0; j < h && same; j++)
        for (int i = 0; i < w && same; i++)
            same = GetPixel(dc, x + i, y + j) == sprites.pixel(sx + i, sy + j);
    ReleaseDC(player.mainWindow, dc);
    return same;
}

bool SkinTest::showsGlyph(int x, int y, char c)
{
    const char* at = std::strchr(fontGlyphOrder, c);
    // Glyphs are 5 pixels wide in the order of fontGlyphOrder, on the row at y = 56: the character
    // at index 2 is read from x = 10. A character outside that order gives false.
    return at && showsSprite(x, y, 5, 6, 5 * int(at - fontGlyphOrder), 56);
}

bool SkinTest::showsDigit(int x, int y, int d)
{
    // Digits have their own row at y = 64, so 7 is read from x = 35.
    return showsSprite(x, y, 5, 6, 5 * d, 64);
}

void SkinTest::fill(int x, int y, int w, int h, COLORREF colour)
{
    HDC dc = GetDC(player.mainWindow);
    HBRUSH brush = CreateSolidBrush(colour);
    // FillRect leaves out the right and bottom edges, so x = 10 with w = 5 covers columns 10 to
    // 14.
    RECT r = { x, y, x + w, y + h };
    FillRect(dc, &r, brush);
    DeleteObject(brush);
    ReleaseDC(player.mainWindow, dc);
}

bool SkinTest::isFilled(int x, int y, int w, int h, COLORREF colour)
{
    HDC dc = GetDC(player.mainWindow);
    bool same = true;
    for (int j = 0; j < h && same; j++)
        for (int i = 0; i < w && same; i++)
            same = GetPixel(dc, x + i, y + j) == colour;
    ReleaseDC(player.mainWindow, dc);
    return same;
}
