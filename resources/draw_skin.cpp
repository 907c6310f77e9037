// The skin drawing program: draws the control panel (1804), the sprite sheet (1805), the backdrop
// (1806) and the program icon (1801) and writes them as the files that the build embeds.
//
// Regenerate the committed artwork after changing this program:
//   ninja -C build draw_skin && build/bin/draw_skin resources/skin
// With "--mockup DIR" it also writes DIR/idle.bmp, DIR/playing.bmp and DIR/video.bmp, the main
// window composed from the sprites as the player draws it, and DIR/icon.bmp, to look at.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "resources/draw_canvas.h"
#include "resources/skin_art.h"

namespace {

// Sizes and sprite positions that the player relies on.
constexpr int panelWidth = 368, panelHeight = 70;
constexpr int spriteWidth = 329, spriteHeight = 85;
constexpr int backdropWidth = 368, backdropHeight = 302;
constexpr int iconSize = 32;

struct Button {
    int x, y;
};
constexpr Button buttons[14] = { { 14, 13 }, { 41, 13 }, { 64, 13 }, { 87, 13 }, { 110, 13 },
    { 259, 37 }, { 282, 37 }, { 305, 37 }, { 259, 13 }, { 282, 13 }, { 305, 13 }, { 332, 13 },
    { 332, 37 }, { 14, 37 } };

Canvas decode(const std::vector<uint8_t>& indices, int w, int h, const std::vector<Rgb>& palette)
{
    Canvas c(w, h, Rgb {});
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            c.at(x, y) = palette[indices[size_t(y) * w + x]];
    return c;
}

void blit(Canvas& to, int dx, int dy, const Canvas& from, int sx, int sy, int w, int h)
{
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            to.set(dx + x, dy + y, from.at(sx + x, sy + y));
}

// Draws text with the sprite font as the display does: one 5-pixel cell per character.
void blitText(Canvas& to, int x0, int y0, const Canvas& sprites, const char* text)
{
    for (int k = 0; text[k]; ++k) {
        const char* hit = std::strchr(fontOrder, text[k]);
        if (hit)
            blit(to, x0 + 5 * k, y0, sprites, 5 * int(hit - fontOrder), 56, 5, 6);
    }
}

// The main window as the player paints it with no medium open, or while a medium plays.
Canvas composeWindow(
    const Canvas& panel, const Canvas& sprites, const Canvas& backdrop, bool playing)
{
    Canvas window(panelWidth, panelHeight + backdropHeight, Rgb {});
    blit(window, 0, 0, panel, 0, 0, panelWidth, panelHeight);
    blit(window, 0, panelHeight, backdrop, 0, 0, backdropWidth, backdropHeight);
    for (int i = 0; i < 14; ++i) {
        int pressed = playing && i == 9 ? 1 : 0;
        blit(window, buttons[i].x, buttons[i].y, sprites, 23 * i, 18 * pressed, 23, 18);
    }
    if (!playing) {
        blitText(window, 148, 19, sprites, "TOVALINDER V1.72 1998");
        return window;
    }
    blitText(window, 148, 19, sprites, "MOVIE01.MPG  1/3    ");
    blit(window, 143, 19, sprites, 35, 48, 5, 6); // recording while playing
    blit(window, 43, 39, sprites, 0, 71, 119, 12);
    for (int x = 54; x < 66; ++x)
        window.set(x, 50, rgb(255, 0, 0));
    blit(window, 43 + 37, 40, sprites, 229, 40, 28, 10);
    blit(window, 171, 39, sprites, 0, 71, 31, 10);
    blit(window, 171 + 13, 40, sprites, 196, 40, 12, 10);
    blitText(window, 210, 41, sprites, "41%");
    blit(window, 225, 41, sprites, 20, 48, 5, 6);
    int digits[4] = { 7, 4, 0, 5 };
    int cells[4] = { 230, 235, 245, 250 };
    for (int k = 0; k < 4; ++k)
        blit(window, cells[k], 41, sprites, 5 * digits[k], 64, 5, 6);
    blit(window, 240, 41, sprites, 15, 48, 5, 6);
    return window;
}

// The main window around a 352 x 240 video: only the backdrop's frame strips are copied, and
// the window's background brush shows in the one-pixel gap around the video.
Canvas composeVideoWindow(const Canvas& panel, const Canvas& sprites, const Canvas& backdrop)
{
    const int videoWidth = 352, videoHeight = 240;
    Canvas window = composeWindow(panel, sprites, backdrop, true);
    window.fillRect(0, panelHeight, backdropWidth, backdropHeight, rgb(0, 6, 0));
    blit(window, 0, panelHeight, backdrop, 0, 0, backdropWidth, 7);
    blit(window, 0, panelHeight + 7, backdrop, 0, 7, 7, videoHeight + 1);
    blit(window, backdropWidth - 7, panelHeight + 7, backdrop, backdropWidth - 7, 7, 7,
        videoHeight + 1);
    blit(window, 0, panelHeight + videoHeight + 8, backdrop, 0, backdropHeight - 7, backdropWidth,
        7);
    for (int y = 0; y < videoHeight; ++y)
        for (int x = 0; x < videoWidth; ++x)
            window.set(8 + x, panelHeight + 8 + y,
                mix(rgb(40, 90, 140), rgb(200, 150, 90), float(y) / videoHeight));
    return window;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2 && !(argc == 4 && std::strcmp(argv[2], "--mockup") == 0)) {
        std::fprintf(stderr, "usage: draw_skin OUTDIR [--mockup DIR]\n");
        return 2;
    }
    std::string out = argv[1];

    Canvas panel(panelWidth, panelHeight, Rgb {});
    Canvas sprites(spriteWidth, spriteHeight, Rgb {});
    Canvas backdrop(backdropWidth, backdropHeight, Rgb {});
    Canvas icon(iconSize, iconSize, Rgb {});
    drawPanel(panel);
    drawSprites(sprites);
    drawBackdrop(backdrop);
    drawIcon(icon);

    std::vector<Rgb> palette = choosePalette(fixedPalette(), { &panel, &sprites, &backdrop });
    std::vector<uint8_t> panelIndices = quantize(panel, palette);
    std::vector<uint8_t> spriteIndices = quantize(sprites, palette);
    std::vector<uint8_t> backdropIndices
        = quantize(backdrop, palette, Area { 7, 7, backdropWidth - 7, backdropHeight - 7 });

    bool ok = writeBmp8(out + "/1804.bmp", panelWidth, panelHeight, panelIndices, palette)
        && writeBmp8(out + "/1805.bmp", spriteWidth, spriteHeight, spriteIndices, palette)
        && writeBmp8(out + "/1806.bmp", backdropWidth, backdropHeight, backdropIndices, palette)
        && writeIco32(out + "/1801.ico", icon);
    if (ok && argc == 4) {
        std::string dir = argv[3];
        Canvas p = decode(panelIndices, panelWidth, panelHeight, palette);
        Canvas s = decode(spriteIndices, spriteWidth, spriteHeight, palette);
        Canvas b = decode(backdropIndices, backdropWidth, backdropHeight, palette);
        ok = writeBmp24(dir + "/idle.bmp", composeWindow(p, s, b, false))
            && writeBmp24(dir + "/playing.bmp", composeWindow(p, s, b, true))
            && writeBmp24(dir + "/video.bmp", composeVideoWindow(p, s, b))
            && writeBmp24(dir + "/icon.bmp", icon);
    }
    if (!ok) {
        std::fprintf(stderr, "draw_skin: cannot write the files\n");
        return 1;
    }
    return 0;
}
