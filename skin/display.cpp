// The display panel, drawn from sprites of the sprite sheet straight onto the main window, and the
// mouse steps of its two sliders.
#include "skin/display.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "app/player_state.h"
#include "platform/win32_gdi.h"
#include "platform/win32_window.h"
#include "playback/transport.h"
#include "skin/window_sizing.h"

// Draws the panel by copying small cells of player.spriteBitmap onto the main window, and turns
// pointer positions into a media position or a volume. updateDisplay opens the two device
// contexts, runs a drawer for each requested bit and puts the contexts back; the drawers read
// their values from player. The slider steps change player first, then redraw and call the
// transport functions. pressSliderAt has to come first, as it sets the dragging flags that
// dragSliderTo and releaseSliderAt test.
const char fontGlyphOrder[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ: 0123456789/[]>&%.\\~";

namespace {

constexpr int glyphSize = 5; // glyphs are 5 x 6
constexpr int glyphHeight = 6;
constexpr int fontRowY = 56;
constexpr int digitRowY = 64;

// Regions in client coordinates.
constexpr int textX = 148, textY = 19;
constexpr int stateX = 143, stateY = 19;
constexpr int progressX = 43, progressY = 39, progressWidth = 119, progressHeight = 12;
constexpr int progressTravel = 90; // thumb travel in pixels
// Travel and thumb width add up to 118, which keeps the thumb inside the 119-pixel track at the
// end position; a wider thumb needs a shorter travel.
constexpr int progressThumbY = 40, progressThumbWidth = 28;
constexpr int clipLineY = 50;
constexpr int volumeX = 171, volumeY = 39, volumeWidth = 31, volumeHeight = 10;
constexpr int volumeThumbY = 40, volumeThumbWidth = 12;
constexpr int thumbHeight = 10;
constexpr int percentX = 210, percentY = 41;
constexpr int activityX = 225, activityY = 41;
constexpr int lengthY = 41;

// Sprite sources.
constexpr POINT trackSprite = { 0, 71 };
constexpr POINT playSprite = { 0, 48 };
constexpr POINT stopSprite = { 10, 48 };
constexpr POINT colonSprite = { 15, 48 };
constexpr POINT brightMarkSprite = { 20, 48 };
constexpr POINT darkMarkSprite = { 25, 48 };
constexpr POINT yellowMarkSprite = { 30, 48 };
constexpr POINT recordSprite = { 35, 48 };
constexpr POINT progressRest = { 229, 40 }, progressHeld = { 259, 40 };
constexpr POINT volumeRest = { 196, 40 }, volumeHeld = { 211, 40 };

// The two contexts every drawing of the display uses.
struct DisplayContext {
    HDC window;
    HDC sprites;
};

void copySprite(const DisplayContext& c, POINT source, int width, int height, int x, int y)
{
    BitBlt(c.window, x, y, width, height, c.sprites, source.x, source.y, SRCCOPY);
}

void copyGlyph(const DisplayContext& c, POINT source, int x, int y)
{
    copySprite(c, source, glyphSize, glyphHeight, x, y);
}

// d has to be 0 to 9, since the offset is not checked.
POINT digitSprite(int d)
{
    return { glyphSize * d, digitRowY };
}

// Draws each character in its 5-pixel cell; a character outside the font leaves its cell as it
// was, while the space is a glyph of its own and blanks its cell.
void drawFontText(const DisplayContext& c, const char* text, int count, int x0, int y)
{
    for (int k = 0; k < count; k++) {
        // strchr also finds the terminating NUL, so without the test a NUL in text would count as
        // glyph 47, one past the last. A '0' has index 28 and is read from x 140.
        const char* glyph = text[k] ? std::strchr(fontGlyphOrder, text[k]) : nullptr;
        if (glyph)
            copyGlyph(
                c, { glyphSize * int(glyph - fontGlyphOrder), fontRowY }, x0 + glyphSize * k, y);
    }
}

// value x scale / lengthMs in 64 bits, so that long media do not overflow the product.
int scaleByLength(int32_t value, int scale)
{
    // Needs a lengthMs other than 0, which updateDisplay checks before it runs a drawer. With a
    // length of 120000, position 30000 at scale 90 gives 22; the fraction is dropped.
    return int(int64_t(value) * scale / player.lengthMs);
}

void drawRedLine(const DisplayContext& c, int x, int length)
{
    MoveToEx(c.window, progressX + x, clipLineY, nullptr);
    LineTo(c.window, progressX + x + std::min(length, progressWidth), clipLineY);
}

// The track is copied first because it erases the old thumb and lines. The new lines run in its
// bottom row, y 50, just below the thumb, which covers rows 40 to 49.
void drawProgress(const DisplayContext& c)
{
    const PlayerState& p = player;
    int fill = scaleByLength(std::min(p.positionMs, p.lengthMs), progressTravel);
    copySprite(c, trackSprite, progressWidth, progressHeight, progressX, progressY);
    for (int i = 0; i < p.clipCount && i < maxClips; i++) {
        const ClipEntry& clip = p.clipList[i];
        if (!clip.valid)
            continue;
        int x1 = scaleByLength(clip.startMs, progressWidth);
        int x2 = scaleByLength(clip.endMs, progressWidth);
        // A clip whose ends round to the same pixel draws nothing: with a length of 120000, 1100
        // to 1900 ms gives 1 and 1.
        if (x2 - x1 > 0)
            drawRedLine(c, x1, x2 - x1);
    }
    int xi = scaleByLength(p.markIn, progressWidth);
    int xo = scaleByLength(p.markOut, progressWidth);
    // The marks may be set in either order, so the line starts at the smaller one.
    if (xo != xi)
        drawRedLine(c, std::min(xi, xo), std::abs(xo - xi));
    copySprite(
        c, p.progressThumbSrc, progressThumbWidth, thumbHeight, progressX + fill, progressThumbY);
}

void drawVolume(const DisplayContext& c)
{
    // Maps 0 to 1000 onto 0 to 18 pixels, so 500 gives 9. At 18 the 12-pixel thumb still ends
    // inside the 31-pixel bar.
    int v = int(int64_t(player.volume) * 18 / 1000);
    copySprite(c, trackSprite, volumeWidth, volumeHeight, volumeX, volumeY);
    copySprite(c, player.volumeThumbSrc, volumeThumbWidth, thumbHeight, volumeX + v, volumeThumbY);
}

// MM:SS; from 99 minutes up the minute cells keep what they showed.
void drawLength(const DisplayContext& c)
{
    int s = player.lengthMs / 1000;
    int m = s / 60;
    int r = s - 60 * m;
    copyGlyph(c, colonSprite, 240, lengthY);
    // The limit keeps m / 10 a single digit for digitSprite. A length of 125000 ms gives m = 2 and
    // r = 5, shown as 02:05.
    if (m < 99) {
        copyGlyph(c, digitSprite(m / 10), 230, lengthY);
        copyGlyph(c, digitSprite(m % 10), 235, lengthY);
    }
    copyGlyph(c, digitSprite(r / 10), 245, lengthY);
    copyGlyph(c, digitSprite(r % 10), 250, lengthY);
}

void drawPercentAndActivity(const DisplayContext& c)
{
    if (player.isPlaying) {
        copyGlyph(
            c, (player.blinkCounter & 1) ? brightMarkSprite : darkMarkSprite, activityX, activityY);
        // Each redraw of this part while playing flips the mark, so the blink rate follows the
        // rate of the calls. showRecText reads the same counter for its colour.
        player.blinkCounter++;
    } else {
        copyGlyph(c, yellowMarkSprite, activityX, activityY);
    }
    // The cap at 99 keeps the text to three cells, x 210 to 224; a fourth would overwrite the
    // activity mark at 225.
    int percent = std::min(scaleByLength(player.positionMs, 100), 99);
    char text[32];
    int length = std::snprintf(text, sizeof text, "%2.2d%%", percent);
    drawFontText(c, text, std::clamp(length, 0, int(sizeof text) - 1), percentX, percentY);
}

void drawStateGlyph(const DisplayContext& c)
{
    POINT glyph = stopSprite;
    if (player.isPlaying)
        glyph = player.recording ? recordSprite : playSprite;
    copyGlyph(c, glyph, stateX, stateY);
}

void drawTextLine(const DisplayContext& c, const char* text)
{
    // A text shorter than 21 characters leaves the remaining cells as they were, so old text goes
    // away only if the caller pads with spaces.
    int count = int(strnlen(text, displayTextCells));
    drawFontText(c, text, count, textX, textY);
}

} // namespace

void updateDisplay(const char* text, int parts)
{
    // The zero test also protects the divisions in scaleByLength.
    if (player.fullSize || player.lengthMs == 0)
        return;
    DisplayContext c;
    c.window = GetDC(player.mainWindow);
    c.sprites = CreateCompatibleDC(c.window);
    HGDIOBJ previousBitmap = SelectObject(c.sprites, player.spriteBitmap);
    HGDIOBJ previousPen = SelectObject(c.window, player.markPen);

    if (parts & displayProgress)
        drawProgress(c);
    if (parts & displayVolume)
        drawVolume(c);
    if (parts & displayLength)
        drawLength(c);
    if (parts & displayPercent)
        drawPercentAndActivity(c);
    if (parts & displayState)
        drawStateGlyph(c);
    if ((parts & displayTextLine) && text)
        drawTextLine(c, text);

    // The old objects go back before the contexts are given up: a bitmap can be selected into only
    // one context at a time, and drawButtonFace selects this sprite bitmap into its own.
    SelectObject(c.window, previousPen);
    SelectObject(c.sprites, previousBitmap);
    DeleteDC(c.sprites);
    ReleaseDC(player.mainWindow, c.window);
}

// Slider steps. The bars' active rectangles include their edges.

static bool onProgressBar(int x, int y)
{
    return x >= progressX && x <= progressX + progressWidth && y >= progressY
        && y <= progressY + progressHeight;
}

static bool onVolumeBar(int x, int y)
{
    return x >= volumeX && x <= volumeX + volumeWidth && y >= volumeY
        && y <= volumeY + volumeHeight;
}

// The pointer is mapped over the whole 119 pixels although the thumb travels only 90. The product
// is 64-bit because 119 times a length above about five hours exceeds 32 bits. Left of the bar the
// result is negative, hence the clamped variant for drags.
static int32_t positionAt(int x)
{
    return int32_t(int64_t(x - progressX) * player.lengthMs / progressWidth);
}

static int32_t clampedPositionAt(int x)
{
    return std::clamp(positionAt(x), 0, player.lengthMs);
}

static int32_t clampedVolumeAt(int x)
{
    // 15 pixels into the bar gives 15 * 1000 / 31 = 483.
    return std::clamp((x - volumeX) * 1000 / volumeWidth, 0, 1000);
}

void pressSliderAt(int x, int y)
{
    if (onProgressBar(x, y)) {
        player.progressThumbSrc = progressHeld;
        player.draggingPosition = 1;
        player.positionMs = positionAt(x);
        // The thumb and position are set before this call because stopPlayback redraws the whole
        // display itself. The argument 0 leaves the windows where they are.
        if (player.isPlaying)
            stopPlayback(0);
        updateDisplay(player.displayText, displayProgress);
    } else if (onVolumeBar(x, y)) {
        player.volumeThumbSrc = volumeHeld;
        player.draggingVolume = 1;
        // The press scales by 999, the drag and release by 1000; both give 0 at the left edge.
        player.volume = (x - volumeX) * 999 / volumeWidth;
        // The new volume is only stored and drawn here; applyVolume follows with the drag or the
        // release.
        if (player.isPlaying)
            stopPlayback(0);
        updateDisplay(player.displayText, displayVolume);
    }
}

void dragSliderTo(int x, int)
{
    // The flags decide, not the coordinates, so a drag goes on when the pointer leaves the bar,
    // and the clamp holds the value at the nearer end.
    if (player.draggingPosition) {
        player.positionMs = clampedPositionAt(x);
        player.progressThumbSrc = progressHeld;
        updateDisplay(player.displayText, displayProgress);
        seekTo(player.positionMs);
    } else if (player.draggingVolume) {
        player.volume = clampedVolumeAt(x);
        player.volumeThumbSrc = volumeHeld;
        updateDisplay(player.displayText, displayVolume);
        applyVolume();
    }
}

void releaseSliderAt(int x, int)
{
    if (player.draggingPosition) {
        player.positionMs = clampedPositionAt(x);
        player.progressThumbSrc = progressRest;
        seekTo(player.positionMs);
        updateDisplay(player.displayText, displayProgress);
        // Playback starts here even if the medium was stopped before the press.
        playMedium();
    } else if (player.draggingVolume) {
        player.volume = clampedVolumeAt(x);
        player.volumeThumbSrc = volumeRest;
        applyVolume();
        updateDisplay(player.displayText, displayVolume);
        playMedium();
    }
}
