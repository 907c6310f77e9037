// Skin painting and the button strip. Every drawing goes straight into the main window's image;
// there is no off-screen frame.
#include "skin/skin.h"

#include <cstring>

#include "app/commands.h"
#include "app/player_state.h"
#include "platform/win32_gdi.h"
#include "platform/win32_window.h"
#include "skin/display.h"

const SkinButton skinButtons[buttonCount] = {
    { 14, 13, 1000 }, // skip back
    { 41, 13, 1001 }, // play
    { 64, 13, 1002 }, // pause
    { 87, 13, 1003 }, // stop
    { 110, 13, 1004 }, // skip forward
    { 259, 37, 1005 }, // rewind
    { 282, 37, 1006 }, // fast forward
    { 305, 37, 1007 }, // floppy disk: save recording
    { 259, 13, 1008 }, // photo camera
    { 282, 13, 1009 }, // film camera: record
    { 305, 13, 1010 }, // two windows: full size
    { 332, 13, 1011 }, // emblem: about
    { 332, 37, 1012 }, // red cross: power off
    { 14, 37, 1013 }, // open folder: main menu
};

// The product caption drawn on the backdrop while no medium is open.
static const char idleCaption[] = "Tovalinder Movie Player 1.72";

int hitTestButton(int x, int y)
{
    for (int i = 0; i < buttonCount; i++) {
        const SkinButton& b = skinButtons[i];
        if (b.x < x && x < b.x + buttonWidth && b.y < y && y < b.y + buttonHeight)
            return i;
    }
    return buttonNone;
}

// Copies the face of button index in the given state from the sprite sheet to its place.
static void drawButtonFace(int index, int state)
{
    HDC dc = GetDC(player.mainWindow);
    HDC memory = CreateCompatibleDC(dc);
    HGDIOBJ previous = SelectObject(memory, player.spriteBitmap);
    BitBlt(dc, skinButtons[index].x, skinButtons[index].y, buttonWidth, buttonHeight, memory,
        buttonWidth * index, buttonHeight * state, SRCCOPY);
    SelectObject(memory, previous);
    DeleteDC(memory);
    ReleaseDC(player.mainWindow, dc);
}

void pressButtonAt(int x, int y)
{
    int i = hitTestButton(x, y);
    if (i != buttonNone)
        drawButtonFace(i, 1);
}

void releaseButtonAt(int x, int y)
{
    if (player.tooltipShown) {
        DestroyWindow(player.tooltipWindow);
        player.tooltipShown = 0;
    }
    int i = hitTestButton(x, y);
    if (i == buttonNone)
        return;
    drawButtonFace(i, 0);
    runButtonAction(i);
}

void drawButton(int state, int id)
{
    if (player.fullSize)
        return;
    for (int i = 0; i < buttonCount; i++) {
        if (skinButtons[i].id == id) {
            drawButtonFace(i, state ? 1 : 0);
            return;
        }
    }
}

void drawAllButtons()
{
    for (int i = 0; i < buttonCount; i++)
        drawButtonFace(i, 0);
}

// Copies the backdrop's 7-pixel frame around the video area, which begins 8 pixels below the
// panel and 8 pixels from the left edge; the video window covers the rest.
static void paintVideoFrame(HDC dc, HDC backdrop)
{
    const PlayerState& p = player;
    BitBlt(dc, 0, p.panelHeight, p.backdropWidth, 7, backdrop, 0, 0, SRCCOPY);
    BitBlt(dc, 0, p.panelHeight + 7, 7, p.videoHeight + 1, backdrop, 0, 7, SRCCOPY);
    BitBlt(dc, p.backdropWidth - 7, p.panelHeight + 7, 7, p.videoHeight + 1, backdrop,
        p.backdropWidth - 7, 7, SRCCOPY);
    BitBlt(dc, 0, p.panelHeight + p.videoHeight + 8, p.backdropWidth, 7, backdrop, 0,
        p.backdropHeight - 7, SRCCOPY);
}

// The idle caption at the backdrop's bottom right: blue, then light grey one pixel right and
// down, which leaves a blue edge on the upper left of the letters.
static void paintIdleCaption(HDC dc)
{
    const int length = int(std::strlen(idleCaption));
    SIZE size = { 0, 0 };
    SetBkMode(dc, TRANSPARENT);
    GetTextExtentPointA(dc, idleCaption, length, &size);
    int x = player.panelWidth - size.cx - 12;
    int y = player.backdropHeight + player.panelHeight - size.cy - 12;
    SetTextColor(dc, RGB(0, 0, 222));
    TextOutA(dc, x, y, idleCaption, length);
    SetTextColor(dc, RGB(222, 222, 222));
    TextOutA(dc, x + 1, y + 1, idleCaption, length);
}

void paintSkin(HWND window)
{
    PAINTSTRUCT paint;
    HDC dc = BeginPaint(window, &paint);
    if (player.fullSize && player.isPlaying) {
        EndPaint(window, &paint);
        return;
    }

    HDC memory = CreateCompatibleDC(dc);
    HGDIOBJ previous = SelectObject(memory, player.panelBitmap);
    BitBlt(dc, 0, 0, player.panelWidth, player.panelHeight, memory, 0, 0, SRCCOPY);
    SelectObject(memory, player.backdropBitmap);
    if (player.deviceOpen && player.videoWindow) {
        paintVideoFrame(dc, memory);
    } else {
        BitBlt(dc, 0, player.panelHeight, player.backdropWidth, player.backdropHeight, memory, 0, 0,
            SRCCOPY);
        if (!player.deviceOpen)
            paintIdleCaption(dc);
    }
    SelectObject(memory, previous);
    DeleteDC(memory);
    EndPaint(window, &paint);

    drawAllButtons();
    if (player.recording)
        drawButton(1, recordButtonId);
    if (player.savingClips)
        drawButton(1, saveButtonId);

    // The display is drawn even in full size mode once the movie stops.
    int fullSize = player.fullSize;
    player.fullSize = 0;
    updateDisplay(player.displayText, player.deviceOpen ? displayAll : displayTextLine);
    player.fullSize = fullSize;
}
