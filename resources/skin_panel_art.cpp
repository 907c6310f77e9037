// The control panel and the sprite sheet: buttons with their glyphs, slider thumbs, display
// marks, the 5 x 6 display font, digits and the bar track.
#include <cmath>
#include <cstring>

#include "resources/skin_art.h"

namespace {

// Paints the panel background and the sprite sheet on canvases supplied by the caller. For each
// button, drawSprites fetches a glyph as a list of parts, lays down a shaded face and puts the
// parts over it, once at rest and once pressed; thumbs, marks, characters and the track go to
// fixed places on the same sheet. drawPanel draws wells whose inner sizes match those buttons.
// Later drawing covers earlier drawing, so the order of the calls, and of the parts within a
// glyph, matters.
const Rgb black = rgb(0, 0, 0);
const Rgb lcd = rgb(96, 240, 208); // lit display segments
const Rgb lcdDim = rgb(24, 74, 66);
const Rgb guide = rgb(72, 80, 82); // thin guide lines of the display
const Rgb groove = rgb(34, 36, 40); // outline of the button wells

// ---- Font -------------------------------------------------------------------------------

// Five rows of four columns per glyph; the fifth column and the sixth row stay blank so that
// neighbouring cells keep apart.
const char* const fontRows[47][5] = {
    { ".##.", "#..#", "####", "#..#", "#..#" }, // A
    { "###.", "#..#", "###.", "#..#", "###." }, // B
    { ".###", "#...", "#...", "#...", ".###" }, // C
    { "###.", "#..#", "#..#", "#..#", "###." }, // D
    { "####", "#...", "###.", "#...", "####" }, // E
    { "####", "#...", "###.", "#...", "#..." }, // F
    { ".###", "#...", "#.##", "#..#", ".###" }, // G
    { "#..#", "#..#", "####", "#..#", "#..#" }, // H
    { "###.", ".#..", ".#..", ".#..", "###." }, // I
    { "..##", "...#", "...#", "#..#", ".##." }, // J
    { "#..#", "#.#.", "##..", "#.#.", "#..#" }, // K
    { "#...", "#...", "#...", "#...", "####" }, // L
    { "#..#", "####", "####", "#..#", "#..#" }, // M
    { "#..#", "##.#", "#.##", "#..#", "#..#" }, // N
    { ".##.", "#..#", "#..#", "#..#", ".##." }, // O
    { "###.", "#..#", "###.", "#...", "#..." }, // P
    { ".##.", "#..#", "#..#", "#.#.", ".#.#" }, // Q
    { "###.", "#..#", "###.", "#.#.", "#..#" }, // R
    { ".###", "#...", ".##.", "...#", "###." }, // S
    { "###.", ".#..", ".#..", ".#..", ".#.." }, // T
    { "#..#", "#..#", "#..#", "#..#", ".##." }, // U
    { "#..#", "#..#", "#..#", ".##.", ".##." }, // V
    { "#..#", "#..#", "####", "####", "#..#" }, // W
    { "#..#", "#..#", ".##.", "#..#", "#..#" }, // X
    { "#.#.", "#.#.", ".#..", ".#..", ".#.." }, // Y
    { "####", "...#", ".##.", "#...", "####" }, // Z
    { "....", ".#..", "....", ".#..", "...." }, // :
    { "....", "....", "....", "....", "...." }, // space
    { "###.", "#.#.", "#.#.", "#.#.", "###." }, // 0
    { ".#..", "##..", ".#..", ".#..", "###." }, // 1
    { "###.", "..#.", "###.", "#...", "###." }, // 2
    { "###.", "..#.", ".##.", "..#.", "###." }, // 3
    { "#.#.", "#.#.", "###.", "..#.", "..#." }, // 4
    { "###.", "#...", "###.", "..#.", "###." }, // 5
    { "###.", "#...", "###.", "#.#.", "###." }, // 6
    { "###.", "..#.", "..#.", ".#..", ".#.." }, // 7
    { "###.", "#.#.", "###.", "#.#.", "###." }, // 8
    { "###.", "#.#.", "###.", "..#.", "###." }, // 9
    { "...#", "..#.", "..#.", ".#..", "#..." }, // /
    { ".##.", ".#..", ".#..", ".#..", ".##." }, // [
    { ".##.", "..#.", "..#.", "..#.", ".##." }, // ]
    { "#...", "##..", "###.", "##..", "#..." }, // > (a right-pointing triangle)
    { ".#..", "#.#.", ".#..", "#.#.", ".#.#" }, // &
    { "#...", "...#", "..#.", ".#..", "#..#" }, // %
    { "....", "....", "....", "....", ".#.." }, // .
    { "#...", ".#..", ".#..", "..#.", "...#" }, // backslash
    { "....", ".#.#", "#.#.", "....", "...." }, // ~
};

// Sets only the pixels marked # and leaves the others as they are, so the background must be
// filled beforehand. Each of the five strings needs at least four characters.
void drawPattern(Canvas& c, int x0, int y0, const char* const rows[5], Rgb colour)
{
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 4; ++x)
            if (rows[y][x] == '#')
                c.set(x0 + x, y0 + y, colour);
}

// ---- Buttons ----------------------------------------------------------------------------

enum class Role { main, cut, accent };
// Parts are painted in list order. A cut part paints the button face again and so opens a hole in
// the parts before it; placed ahead of them, it would simply be covered.
struct Part {
    Shape shape;
    Role role;
};
using Glyph = std::vector<Part>;

// Glyph colours at rest and pressed. Accent parts ignore the scheme and use accentRest and
// accentLit.
struct Scheme {
    Rgb rest, lit;
};
const Scheme greyScheme { rgb(214, 220, 226), rgb(120, 255, 228) };
const Scheme redScheme { rgb(206, 52, 44), rgb(255, 118, 96) };
const Scheme amberScheme { rgb(206, 160, 64), rgb(255, 236, 130) };
const Scheme goldScheme { rgb(214, 186, 112), rgb(255, 244, 180) };
const Rgb accentRest = rgb(196, 44, 36), accentLit = rgb(255, 48, 40);

// tipX must be smaller than baseX for the triangle to point left; half is half the height of the
// base.
Shape triangleLeft(float tipX, float baseX, float cy, float half)
{
    return polygon({ { tipX, cy }, { baseX, cy - half }, { baseX, cy + half } });
}

// The x values again run from left to right, which here puts the base before the tip.
Shape triangleRight(float baseX, float tipX, float cy, float half)
{
    return polygon({ { baseX, cy - half }, { tipX, cy }, { baseX, cy + half } });
}

// The border grows inwards, so the outer size stays as given: a box of 10 x 7 with t = 1 has an
// opening of 8 x 5.
Shape frameBox(float x0, float y0, float x1, float y1, float t)
{
    return shapeMinus(box(x0, y0, x1, y1), box(x0 + t, y0 + t, x1 - t, y1 - t));
}

// Glyph i in button coordinates (0..23 x 0..18).
Glyph buttonGlyph(int i)
{
    // The middle of the 18 rows, shared by the arrow glyphs.
    const float cy = 9;
    switch (i) {
    case 0: // skip back: bar and two triangles
        // The first tip reaches 0.3 into the bar and the second 0.5 into the first triangle, so no
        // seam of face colour shows between them.
        return { { box(5, 5, 6.8f, 13), Role::main }, { triangleLeft(6.5f, 12, cy, 4), Role::main },
            { triangleLeft(11.5f, 17, cy, 4), Role::main } };
    case 1: // play
        return { { triangleRight(8.5f, 16, cy, 4.6f), Role::main } };
    case 2: // pause
        return { { box(7.5f, 5, 10.3f, 13), Role::main },
            { box(12.7f, 5, 15.5f, 13), Role::main } };
    case 3: // stop
        return { { box(7.5f, 5, 15.5f, 13), Role::main } };
    case 4: // skip forward
        return { { triangleRight(6, 11.5f, cy, 4), Role::main },
            { triangleRight(11, 16.5f, cy, 4), Role::main },
            { box(16.2f, 5, 18, 13), Role::main } };
    case 5: // rewind
        return { { triangleLeft(5.5f, 11.5f, cy, 4), Role::main },
            { triangleLeft(11.5f, 17.5f, cy, 4), Role::main } };
    case 6: // fast forward
        return { { triangleRight(5.5f, 11.5f, cy, 4), Role::main },
            { triangleRight(11.5f, 17.5f, cy, 4), Role::main } };
    case 7: // floppy disk: body with a cut corner, metal shutter, label
        // Each cut is followed by smaller main parts that lie inside it, the slot of the shutter
        // and the two lines of the label. A cut moved behind them would wipe them out.
        return { { polygon({ { 6, 3.5f }, { 15.5f, 3.5f }, { 17.5f, 5.5f }, { 17.5f, 14.5f },
                       { 6, 14.5f } }),
                     Role::main },
            { box(8.5f, 3.5f, 14, 7.5f), Role::cut }, { box(11.5f, 4.3f, 13, 6.7f), Role::main },
            { box(8, 9.5f, 15.5f, 14.5f), Role::cut }, { box(9, 10.8f, 14.5f, 11.6f), Role::main },
            { box(9, 12.6f, 14.5f, 13.4f), Role::main } };
    case 8: // photo camera: body, top hump, lens, flash window
        // Circles of shrinking radius alternate between main and cut. This leaves a ring of face
        // colour from 3.4 to 2.1, a main ring from there to 0.9 and a hole in the middle.
        return { { roundBox(4.5f, 6, 18.5f, 14.5f, 1.2f), Role::main },
            { roundBox(8, 4, 12.5f, 7, 0.8f), Role::main },
            { circle(11.5f, 10.2f, 3.4f), Role::cut }, { circle(11.5f, 10.2f, 2.1f), Role::main },
            { circle(11.5f, 10.2f, 0.9f), Role::cut }, { box(15, 7.3f, 17.2f, 8.6f), Role::cut } };
    case 9: // film camera: two reels on a body with a lens, and a recording lamp
        // The lamp comes after the body that it lies on. It is the only accent part among the
        // glyphs.
        return { { circle(7.2f, 5.6f, 2.6f), Role::main },
            { circle(12.4f, 5.6f, 2.6f), Role::main }, { circle(7.2f, 5.6f, 0.8f), Role::cut },
            { circle(12.4f, 5.6f, 0.8f), Role::cut },
            { roundBox(4.5f, 8.2f, 15, 14.5f, 1), Role::main },
            { polygon({ { 14.5f, 10 }, { 19, 8 }, { 19, 14.5f }, { 14.5f, 12.7f } }), Role::main },
            { circle(7, 11.3f, 1.3f), Role::accent } };
    case 10: // two windows, one behind the other
        // The cut is half a unit larger on each side than the front window, so it erases a corner
        // of the back window and leaves a gap around the front one.
        return { { frameBox(4.5f, 3.5f, 14.5f, 10.5f, 1), Role::main },
            { box(4.5f, 3.5f, 14.5f, 5.5f), Role::main }, { box(8, 7, 19, 15), Role::cut },
            { frameBox(8.5f, 7.5f, 18.5f, 14.5f, 1), Role::main },
            { box(8.5f, 7.5f, 18.5f, 9.5f), Role::main } };
    case 11: { // emblem: a film reel
        Glyph g { { circle(11.5f, 9, 6), Role::main } };
        for (int k = 0; k < 5; ++k) {
            // y grows downwards, so k = 0 puts the first hole at the top, at (11.5, 5.8), and the
            // others follow in steps of 72 degrees. The holes reach 3.2 + 1.45 = 4.65 from the
            // centre, which keeps them inside the disc of radius 6.
            float a = float(-M_PI / 2 + k * 2 * M_PI / 5);
            g.push_back(
                { circle(11.5f + 3.2f * std::cos(a), 9 + 3.2f * std::sin(a), 1.45f), Role::cut });
        }
        g.push_back({ circle(11.5f, 9, 0.9f), Role::cut });
        return g;
    }
    case 12: // red cross
        return { { thickLine(7.5f, 4.5f, 15.5f, 13.5f, 1.45f), Role::main },
            { thickLine(15.5f, 4.5f, 7.5f, 13.5f, 1.45f), Role::main } };
    default: // 13, open folder: back with a tab, front flap
        // The cut is slightly larger than the front flap, so a thin line of face colour parts the
        // flap from the back.
        return { { polygon({ { 4.5f, 4.5f }, { 8.5f, 4.5f }, { 10, 6 }, { 16.5f, 6 }, { 16.5f, 14 },
                       { 4.5f, 14 } }),
                     Role::main },
            { polygon({ { 7, 8 }, { 19.5f, 8 }, { 17, 14.5f }, { 4.5f, 14.5f } }), Role::cut },
            { polygon({ { 7.6f, 8.8f }, { 18.6f, 8.8f }, { 16.4f, 14 }, { 5.4f, 14 } }),
                Role::main } };
    }
}

// The numbers are those of buttonGlyph: a glyph that moves to another number must take its scheme
// along.
Scheme schemeOf(int i)
{
    switch (i) {
    case 11:
        return goldScheme;
    case 12:
        return redScheme;
    case 13:
        return amberScheme;
    default:
        return greyScheme;
    }
}

// Face colour of a button at row y (0..17).
Rgb faceAt(float y, bool pressed)
{
    // drawButtonFace passes row centres, so t runs from 0.5 / 18 = 0.03 to 17.5 / 18 = 0.97; the
    // clamp keeps any other y within the two end colours.
    float t = std::clamp(y / 18.0f, 0.0f, 1.0f);
    return pressed ? mix(rgb(50, 53, 58), rgb(40, 42, 47), t)
                   : mix(rgb(96, 100, 108), rgb(54, 57, 63), t);
}

// Fills all 23 x 18 pixels with the gradient, then draws the bevel over it. The gradient stays
// visible in columns 1 to 21 and rows 2 to 16, the area that drawGlyph works in.
void drawButtonFace(Canvas& c, int bx, int by, bool pressed)
{
    for (int y = 0; y < 18; ++y)
        for (int x = 0; x < 23; ++x)
            c.set(bx + x, by + y, faceAt(y + 0.5f, pressed));
    if (!pressed) {
        for (int x = 0; x < 23; ++x) {
            c.set(bx + x, by, rgb(170, 174, 182));
            c.set(bx + x, by + 1, rgb(118, 122, 130));
            c.set(bx + x, by + 17, rgb(14, 14, 16));
        }
        // The side columns leave rows 0 and 17 at full width but replace both ends of row 1.
        for (int y = 1; y < 17; ++y) {
            c.set(bx, by + y, rgb(140, 144, 152));
            c.set(bx + 22, by + y, rgb(24, 25, 28));
        }
    } else {
        // Pushed in: a dark row on top, shadowed left edge, light lower right.
        for (int x = 0; x < 23; ++x) {
            c.set(bx + x, by, rgb(4, 4, 6));
            c.set(bx + x, by + 1, rgb(22, 23, 26));
            c.set(bx + x, by + 17, rgb(88, 92, 100));
        }
        for (int y = 1; y < 17; ++y) {
            c.set(bx, by + y, rgb(18, 19, 22));
            c.set(bx + 22, by + y, rgb(76, 80, 88));
        }
    }
}

// Finishes the shadow or glow of all parts before the glyph itself goes on top; in a single pass,
// the shadow of a later part would darken an earlier one. The face must already be painted in the
// same pressed state, because cut parts blend in by repeating its gradient.
void drawGlyph(Canvas& c, int bx, int by, const Glyph& glyph, Scheme scheme, bool pressed)
{
    // The glyph stays inside the bevel; pressed, it sits one row lower and glows.
    int x0 = bx + 1, y0 = by + 2, x1 = bx + 22, y1 = by + 17;
    float dy = pressed ? 1.0f : 0.0f;
    Rgb main = pressed ? scheme.lit : scheme.rest;
    Rgb accent = pressed ? accentLit : accentRest;
    // Turns a canvas row back into a button row. dy plays no part in it, since a pressed glyph
    // moves while the face stays where it is.
    auto faceAtCanvas = [by, pressed](float, float y) { return faceAt(y - by, pressed); };
    if (!pressed) {
        for (const Part& p : glyph) {
            // The shadow is the glyph moved one pixel right and down. Its cut parts move along, so
            // the holes stay open in the shadow too.
            Shape s = shifted(p.shape, bx + 1.0f, by + 1.0f);
            if (p.role == Role::cut)
                fillShape(c, x0, y0, x1, y1, s, faceAtCanvas);
            else
                fillShape(c, x0, y0, x1, y1, s, rgb(10, 10, 12), 0.75f);
        }
    } else {
        for (const Part& p : glyph) {
            if (p.role == Role::cut)
                continue;
            // Eight faint copies, one towards each neighbouring pixel, build up where they overlap
            // and thin out at the rim. They also spill into the cut parts, which the last pass
            // paints over again.
            for (int oy = -1; oy <= 1; ++oy)
                for (int ox = -1; ox <= 1; ++ox)
                    if (ox || oy)
                        fillShape(c, x0, y0, x1, y1, shifted(p.shape, bx + ox, by + dy + oy),
                            p.role == Role::accent ? accent : main, 0.09f);
        }
    }
    for (const Part& p : glyph) {
        Shape s = shifted(p.shape, float(bx), by + dy);
        if (p.role == Role::cut)
            fillShape(c, x0, y0, x1, y1, s, faceAtCanvas);
        else
            fillShape(c, x0, y0, x1, y1, s, p.role == Role::accent ? accent : main);
    }
}

// ---- Display sprites --------------------------------------------------------------------

struct ThumbColours {
    // top and bottom are the ends of the inner gradient, edge is the rim, and grip is the dark
    // half of each grip line.
    Rgb top, bottom, edge, grip;
};
const ThumbColours thumbRest { rgb(178, 255, 240), rgb(34, 160, 140), rgb(8, 52, 46),
    rgb(16, 92, 80) };
const ThumbColours thumbHeld { rgb(255, 244, 170), rgb(222, 150, 28), rgb(80, 44, 0),
    rgb(136, 78, 6) };

// Fills the full outline with the edge colour, then covers all but a rim of one pixel with the
// gradient.
void drawThumb(Canvas& c, int x0, int y0, int w, ThumbColours t)
{
    const int h = 10;
    fillShape(c, x0, y0, x0 + w, y0 + h, roundBox(x0, y0, x0 + w, y0 + h, 2.5f), t.edge);
    fillShape(c, x0, y0, x0 + w, y0 + h, roundBox(x0 + 1, y0 + 1, x0 + w - 1, y0 + h - 1, 1.8f),
        [=](float, float y) { return mix(t.top, t.bottom, (y - y0 - 1) / (h - 2)); });
    // Grip lines in the middle.
    int lines = w > 20 ? 3 : 2;
    // Grip lines are two pixels wide and start 3 apart. For w = 28, three lines start at 14 - 3 -
    // 1 = 10 and end at column 17, with ten columns free on either side. For w = 12, two lines run
    // from 6 - 1 - 1 = 4 to column 8, the halves being rounded down.
    int first = x0 + w / 2 - (lines - 1) * 3 / 2 - 1;
    for (int k = 0; k < lines; ++k) {
        for (int y = y0 + 3; y < y0 + h - 3; ++y) {
            c.set(first + 3 * k, y, t.grip);
            c.set(first + 3 * k + 1, y, mix(t.top, rgb(255, 255, 255), 0.4f));
        }
    }
}

// The bar track: a recessed groove with a tick at every tenth of the thumb's travel.
void drawTrack(Canvas& c, int x0, int y0)
{
    const int w = 119;
    for (int x = 1; x < w - 1; ++x) {
        // The end columns are dim in all four rows, which closes the groove on both sides.
        bool end = x == 1 || x == w - 2;
        c.set(x0 + x, y0 + 4, end ? lcdDim : rgb(8, 26, 24));
        c.set(x0 + x, y0 + 5, lcdDim);
        c.set(x0 + x, y0 + 6, lcdDim);
        c.set(x0 + x, y0 + 7, end ? lcdDim : rgb(44, 118, 104));
    }
    for (int k = 0; k <= 10; ++k) {
        // Ticks stand 9 pixels apart from column 14, half the width of a 28-pixel thumb, to column
        // 104. The first, middle and last are brighter and one pixel longer.
        int x = x0 + 14 + 9 * k;
        c.set(x, y0 + 9, k % 5 == 0 ? rgb(60, 150, 132) : rgb(34, 92, 82));
        if (k % 5 == 0)
            c.set(x, y0 + 10, rgb(34, 92, 82));
    }
}

// A round LED dot of 3 x 3 pixels in the middle of its cell: dim corners, a bright centre.
void drawMark(Canvas& c, int x0, int y0, Rgb centre, Rgb rim)
{
    // The corners get 45 percent of the rim colour. The loop also paints the middle pixel as rim,
    // so the centre colour has to be set after it.
    for (int y = 1; y <= 3; ++y)
        for (int x = 1; x <= 3; ++x)
            c.set(x0 + x, y0 + y, (x == 2 || y == 2) ? rim : scale(rim, 0.45f));
    c.set(x0 + 2, y0 + 2, centre);
}

} // namespace

std::vector<Rgb> fixedPalette()
{
    // Several entries repeat colours written out in drawTrack and drawSprites, so a colour changed
    // there must be changed here as well to stay exact.
    std::vector<Rgb> p = { black, lcd, lcdDim, guide, groove, rgb(255, 0, 0), rgb(128, 0, 0),
        rgb(255, 255, 255), rgb(0, 0, 222), rgb(222, 222, 222), rgb(255, 48, 36), rgb(112, 12, 8),
        rgb(255, 204, 0), rgb(44, 118, 104), rgb(8, 26, 24), rgb(60, 150, 132), rgb(34, 92, 82) };
    // The greys from 16 to 240 add fifteen entries to the seventeen above, 32 in all; black and
    // white are already in the list.
    for (int g = 16; g < 256; g += 16)
        p.push_back(rgb(g, g, g));
    return p;
}

void drawPanel(Canvas& c)
{
    const int w = c.width, h = c.height;
    c.fillRect(0, 0, w, h, black);
    // A raised light grey frame, 6 pixels wide, whose inner edge sinks into the field.
    for (int k = 0; k < 6; ++k) {
        Rgb top, left, bottom, right;
        if (k == 0) {
            top = left = rgb(246, 246, 248);
            bottom = right = rgb(96, 98, 104);
        } else if (k == 5) {
            top = left = rgb(88, 90, 96);
            bottom = right = rgb(238, 238, 242);
        } else {
            // k runs from 1 to 4 here, so the blend goes from 0 to 1 in thirds.
            Rgb base = mix(rgb(214, 216, 220), rgb(188, 190, 196), (k - 1) / 3.0f);
            top = left = base;
            bottom = right = scale(base, 0.92f);
        }
        // Ring k lies k pixels in from every side. The horizontal runs own the corners, so the
        // vertical ones start a row later and end a row earlier.
        for (int x = k; x < w - k; ++x) {
            c.set(x, k, top);
            c.set(x, h - 1 - k, bottom);
        }
        for (int y = k + 1; y < h - 1 - k; ++y) {
            c.set(k, y, left);
            c.set(w - 1 - k, y, right);
        }
    }
    // Wells around the button groups.
    auto outline = [&](int x0, int y0, int x1, int y1, Rgb colour) {
        // Both bounds are part of the outline, but the four corner pixels are left out, which
        // rounds the box.
        for (int x = x0 + 1; x < x1; ++x) {
            c.set(x, y0, colour);
            c.set(x, y1, colour);
        }
        for (int y = y0 + 1; y < y1; ++y) {
            c.set(x0, y, colour);
            c.set(x1, y, colour);
        }
    };
    // The inside of each well fits buttons of 23 x 18: columns 14 to 36 hold one, 41 to 132 four
    // and 259 to 327 three. The tall well has 42 rows, enough for two buttons and six rows between
    // them. Together that makes room for the fourteen buttons of drawSprites.
    outline(13, 12, 37, 31, groove);
    outline(40, 12, 133, 31, groove);
    outline(13, 36, 37, 55, groove);
    outline(258, 12, 328, 31, groove);
    outline(258, 36, 328, 55, groove);
    outline(331, 12, 355, 55, groove);
    // Guide lines of the display: the text line with its state glyph, and the row of bars,
    // percentage, activity mark and length.
    outline(140, 16, 255, 27, guide);
    outline(39, 35, 257, 54, guide);
    // The dividers split the inside of the box into 126, 39 and 50 columns.
    for (int y = 36; y < 54; ++y) {
        c.set(166, y, guide);
        c.set(206, y, guide);
    }
}

void drawSprites(Canvas& c)
{
    c.fillRect(0, 0, c.width, c.height, black);
    // Button i takes columns 23 i to 23 i + 22, at rest in rows 0 to 17 and pressed in rows 18 to
    // 35.
    for (int i = 0; i < 14; ++i) {
        Glyph glyph = buttonGlyph(i);
        for (int pressed = 0; pressed < 2; ++pressed) {
            drawButtonFace(c, 23 * i, 18 * pressed, pressed);
            drawGlyph(c, 23 * i, 18 * pressed, glyph, schemeOf(i), pressed);
        }
    }
    // The thumbs fill rows 40 to 49. The marks below share rows 48 and 49 with them but end before
    // column 40, so the two groups stay apart.
    drawThumb(c, 196, 40, 12, thumbRest);
    drawThumb(c, 211, 40, 12, thumbHeld);
    drawThumb(c, 229, 40, 28, thumbRest);
    drawThumb(c, 259, 40, 28, thumbHeld);

    const char* play[5] = { "#...", "##..", "###.", "##..", "#..." };
    const char* square[5] = { "....", "####", "####", "####", "####" };
    drawPattern(c, 0, 48, play, lcd);
    drawPattern(c, 10, 48, square, lcd);
    drawPattern(c, 15, 48, fontRows[26], lcd); // the colon of the length display
    drawMark(c, 20, 48, rgb(255, 170, 150), rgb(255, 48, 36));
    drawMark(c, 25, 48, rgb(150, 24, 16), rgb(112, 12, 8));
    drawMark(c, 30, 48, rgb(255, 246, 170), rgb(255, 204, 0));
    drawPattern(c, 35, 48, square, rgb(255, 48, 36));

    // Position alone ties a picture to its character, so fontRows must keep the order of
    // fontOrder: C is entry 2 and lands at column 10.
    for (int j = 0; j < 47; ++j)
        drawPattern(c, 5 * j, 56, fontRows[j], lcd);
    // The digits start at entry 28, after 26 letters, the colon and the space; 7 comes from entry
    // 35.
    for (int d = 0; d < 10; ++d)
        drawPattern(c, 5 * d, 64, fontRows[28 + d], lcd);
    // The track uses rows 4 to 10 of its area, which are rows 75 to 81 of the sheet.
    drawTrack(c, 0, 71);
}
