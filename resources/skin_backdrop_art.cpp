// The backdrop picture (a night scene with a film reel, a projector beam and a film strip) in
// its grey frame, and the program icon.
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "resources/skin_art.h"

namespace {

constexpr int frameWidth = 7;

// A small deterministic random source, so that the artwork is the same at every run.
struct Random {
    uint32_t state;
    float next()
    {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return (state & 0xFFFFFF) / float(0x1000000);
    }
};

float smooth(float e0, float e1, float x)
{
    float t = std::clamp((x - e0) / (e1 - e0), 0.0f, 1.0f);
    return t * t * (3 - 2 * t);
}

// The night sky: deep blue at the top, indigo in the middle, almost black at the bottom.
Rgb skyAt(float x, float y, float w, float h)
{
    float t = y / h;
    Rgb c = t < 0.45f ? mix(rgb(10, 16, 44), rgb(34, 22, 74), t / 0.45f)
                      : mix(rgb(34, 22, 74), rgb(7, 9, 24), (t - 0.45f) / 0.55f);
    // A soft violet glow behind the reel.
    float dx = (x - 0.3f * w) / (0.55f * w), dy = (y - 0.36f * h) / (0.5f * h);
    float glow = std::exp(-(dx * dx + dy * dy) * 2.2f);
    c = mix(c, rgb(84, 46, 132), 0.45f * glow);
    // Darker edges.
    float ex = (x / w - 0.5f) * 2, ey = (y / h - 0.5f) * 2;
    float vignette = 1 - 0.28f * smooth(0.5f, 1.4f, std::sqrt(ex * ex + ey * ey));
    return scale(c, vignette);
}

// Colour of film frame k at the relative point (s, t) in 0..1 of the frame.
Rgb filmFrameAt(int k, float s, float t)
{
    switch (k % 4) {
    case 0: { // sunset over the sea
        Rgb sky = mix(rgb(255, 170, 70), rgb(150, 40, 90), t / 0.6f);
        Rgb sea = mix(rgb(60, 30, 70), rgb(20, 14, 40), (t - 0.6f) / 0.4f);
        Rgb c = t < 0.6f ? sky : sea;
        float dx = s - 0.5f, dy = (t - 0.55f) * 1.3f;
        if (dx * dx + dy * dy < 0.03f && t < 0.6f)
            c = rgb(255, 236, 170);
        return c;
    }
    case 1: // blue hills
        if (t > 0.55f + 0.12f * std::sin(s * 7))
            return mix(rgb(30, 90, 110), rgb(10, 40, 56), t);
        return mix(rgb(150, 210, 240), rgb(70, 140, 200), t);
    case 2: { // city at night
        Rgb c = mix(rgb(24, 30, 80), rgb(70, 40, 110), t);
        float roof = 0.45f + 0.25f * float(int(s * 6) % 3) / 2;
        if (t > roof) {
            c = rgb(18, 16, 34);
            int wx = int(s * 18), wy = int(t * 14);
            if ((wx * 7 + wy * 13) % 5 == 0 && wx % 2 == 0 && wy % 2 == 0)
                c = rgb(255, 210, 110);
        }
        return c;
    }
    default: // green valley with a path
        if (t < 0.45f)
            return mix(rgb(250, 230, 160), rgb(170, 210, 200), t / 0.45f);
        if (std::abs(s - 0.5f) < (t - 0.45f) * 0.5f)
            return rgb(200, 170, 110);
        return mix(rgb(70, 140, 60), rgb(30, 80, 40), (t - 0.45f) / 0.55f);
    }
}

// Samples a colour and coverage function 4 x 4 times per pixel and lays it over the canvas.
template <class Sample> void shade(Canvas& c, int x0, int y0, int x1, int y1, Sample sample)
{
    for (int y = std::max(y0, 0); y < std::min(y1, c.height); ++y) {
        for (int x = std::max(x0, 0); x < std::min(x1, c.width); ++x) {
            float r = 0, g = 0, b = 0, a = 0;
            for (int sy = 0; sy < 4; ++sy) {
                for (int sx = 0; sx < 4; ++sx) {
                    float alpha = 0;
                    Rgb col = sample(x + (sx + 0.5f) / 4, y + (sy + 0.5f) / 4, alpha);
                    r += col.r * alpha;
                    g += col.g * alpha;
                    b += col.b * alpha;
                    a += alpha;
                }
            }
            if (a > 0)
                c.blend(x, y, Rgb { r / a, g / a, b / a }, a / 16);
        }
    }
}

// A film strip along a straight band: u runs along it, v across it (0 in the middle).
void drawFilmStrip(Canvas& c, float ax, float ay, float bx, float by, float halfWidth)
{
    float len = std::hypot(bx - ax, by - ay);
    float ux = (bx - ax) / len, uy = (by - ay) / len;
    const float frameLength = 34, gap = 4, holePitch = 8.5f;
    shade(c, 7, 7, c.width - 7, c.height - 7, [&](float x, float y, float& alpha) {
        float u = (x - ax) * ux + (y - ay) * uy;
        float v = -(x - ax) * uy + (y - ay) * ux;
        alpha = 0;
        if (std::abs(v) > halfWidth)
            return Rgb {};
        alpha = 1;
        float av = std::abs(v);
        Rgb base = rgb(20, 17, 22);
        if (av > halfWidth - 1)
            return rgb(70, 62, 70); // the strip's edge catches the light
        if (av > halfWidth - 8) {
            // Sprocket holes show the sky through the film.
            float pu = std::fmod(u + 1000 * holePitch, holePitch);
            bool hole = pu > 2.5f && pu < 6.5f && av > halfWidth - 6.5f && av < halfWidth - 2.5f;
            if (hole) {
                alpha = 0;
                return Rgb {};
            }
            return base;
        }
        float inner = halfWidth - 9;
        float pu = std::fmod(u + 1000 * (frameLength + gap), frameLength + gap);
        if (pu < gap || av > inner)
            return base;
        int k = int(std::floor((u + 1000 * (frameLength + gap)) / (frameLength + gap)));
        Rgb picture = filmFrameAt(k, (pu - gap) / frameLength, (v + inner) / (2 * inner));
        // The film tints and darkens what it shows.
        return mix(scale(picture, 0.8f), rgb(40, 20, 30), 0.2f);
    });
}

// A metal film reel with six round windows; through them the wound film shows, and beyond the
// film's edge the sky.
void drawReel(Canvas& c, float cx, float cy, float r)
{
    const float coil = 0.64f * r;
    shade(c, int(cx - r - 2), int(cy - r - 2), int(cx + r + 2), int(cy + r + 2),
        [&](float x, float y, float& alpha) {
            float dx = x - cx, dy = y - cy;
            float d = std::hypot(dx, dy);
            alpha = 0;
            if (d > r)
                return Rgb {};
            bool window = false;
            for (int k = 0; k < 6; ++k) {
                float a = float(M_PI) / 6 + k * float(M_PI) / 3;
                float hx = cx + 0.56f * r * std::cos(a), hy = cy + 0.56f * r * std::sin(a);
                window = window || std::hypot(x - hx, y - hy) < 0.22f * r;
            }
            alpha = 1;
            if (window) {
                if (d > coil) {
                    alpha = 0;
                    return Rgb {};
                }
                // Wound film: dark brown turns with a sheen towards the light.
                float turns = 0.5f + 0.5f * std::sin(d * 2.3f);
                float sheen = std::max(0.0f, (dx * 0.6f - dy * 0.8f) / r);
                return mix(rgb(26, 16, 14), rgb(74, 50, 40), 0.3f * turns + 0.6f * sheen);
            }
            // Brushed metal lit from the upper right.
            float light = 0.5f + 0.5f * (dx * 0.6f - dy * 0.8f) / std::max(d, 1.0f) * (d / r);
            Rgb metal = mix(rgb(64, 70, 92), rgb(206, 212, 228), light);
            metal = scale(metal, 1 + 0.05f * std::sin(d * 1.9f));
            if (d > 0.93f * r) // rolled rim
                metal = mix(metal, rgb(236, 240, 250),
                    0.35f * (1 - std::abs(d - 0.965f * r) / (0.035f * r)));
            else if (d > 0.88f * r)
                metal = scale(metal, 0.72f);
            // Hub: a raised ring around the spindle hole with its key notch.
            if (d < 0.2f * r && d > 0.16f * r)
                metal = scale(metal, 0.7f);
            if (d < 0.085f * r || (std::abs(dx) < 0.025f * r && dy < 0 && dy > -0.12f * r)) {
                alpha = 0;
                return Rgb {};
            }
            return metal;
        });
}

void drawFrame(Canvas& c)
{
    const int w = c.width, h = c.height;
    for (int k = 0; k < frameWidth; ++k) {
        Rgb top, bottom;
        if (k == 0) {
            top = rgb(244, 244, 246);
            bottom = rgb(96, 98, 104);
        } else if (k == frameWidth - 1) {
            top = rgb(88, 90, 96);
            bottom = rgb(236, 236, 240);
        } else {
            top = mix(rgb(212, 214, 218), rgb(186, 188, 194), (k - 1) / 4.0f);
            bottom = scale(top, 0.92f);
        }
        for (int x = k; x < w - k; ++x) {
            c.set(x, k, top);
            c.set(x, h - 1 - k, bottom);
        }
        for (int y = k + 1; y < h - 1 - k; ++y) {
            c.set(k, y, top);
            c.set(w - 1 - k, y, bottom);
        }
    }
}

} // namespace

void drawBackdrop(Canvas& c)
{
    const float w = float(c.width), h = float(c.height);
    for (int y = 0; y < c.height; ++y)
        for (int x = 0; x < c.width; ++x)
            c.at(x, y) = skyAt(x + 0.5f, y + 0.5f, w, h);

    Random random { 0x2545F491u };
    // Stars, fewer towards the bottom.
    for (int k = 0; k < 140; ++k) {
        float x = 8 + random.next() * (w - 16), y = 8 + random.next() * random.next() * (h * 0.8f);
        float bright = 0.25f + 0.75f * random.next() * random.next();
        c.blend(int(x), int(y), rgb(220, 226, 255), bright);
        if (bright > 0.8f) {
            for (auto [dx, dy] : { std::pair { 1, 0 }, { -1, 0 }, { 0, 1 }, { 0, -1 } })
                c.blend(int(x) + dx, int(y) + dy, rgb(200, 210, 255), 0.3f);
        }
    }

    drawReel(c, 104, 104, 70);
    drawFilmStrip(c, -20, 276, 390, 92, 25);

    // The projector's beam from the upper right corner, spreading to the left.
    const float px = w - 14, py = 20;
    const float dirX = -0.93f, dirY = 0.37f;
    shade(c, 7, 7, c.width - 7, c.height - 7, [&](float x, float y, float& alpha) {
        float dx = x - px, dy = y - py;
        float d = std::hypot(dx, dy);
        float along = (dx * dirX + dy * dirY);
        float across = std::abs(-dx * dirY + dy * dirX);
        alpha = 0;
        if (along <= 0)
            return Rgb {};
        float spread = across / along; // tangent of the angle off the beam's axis
        float edge = 1 - smooth(0.16f, 0.26f, spread);
        float fade = std::exp(-d / 330.0f) * smooth(0, 30, d);
        alpha = 0.22f * edge * fade;
        return rgb(190, 210, 255);
    });
    // Dust in the beam.
    for (int k = 0; k < 90; ++k) {
        float along = 30 + random.next() * 300, off = (random.next() - 0.5f) * 0.36f;
        float x = px + along * (dirX - off * dirY), y = py + along * (dirY + off * dirX);
        if (x > 8 && y > 8 && x < w - 8 && y < h - 8)
            c.blend(int(x), int(y), rgb(230, 236, 255), 0.2f + 0.4f * random.next());
    }
    // The lens of the projector.
    fillShape(c, int(px) - 8, int(py) - 8, int(px) + 8, int(py) + 8, circle(px, py, 5.5f),
        rgb(240, 246, 255), 0.9f);
    fillShape(c, int(px) - 12, int(py) - 12, int(px) + 12, int(py) + 12, circle(px, py, 10),
        rgb(170, 190, 255), 0.18f);

    drawFrame(c);
}

void drawIcon(Canvas& c)
{
    // Fully transparent background; a metal reel with a lit play triangle.
    for (float& a : c.alpha)
        a = 0;
    // Drawn for 32 x 32 and scaled to the canvas, so that the desktop icons of other sizes are
    // the same picture.
    const float k = float(c.width) / 32;
    const float cx = 16 * k, cy = 16 * k, r = 15 * k;
    shade(c, 0, 0, c.width, c.height, [&](float x, float y, float& alpha) {
        float dx = x - cx, dy = y - cy, d = std::hypot(dx, dy);
        alpha = 0;
        if (d > r)
            return Rgb {};
        for (int k = 0; k < 5; ++k) {
            float a = -float(M_PI) / 2 + k * 2 * float(M_PI) / 5;
            if (std::hypot(x - cx - 0.6f * r * std::cos(a), y - cy - 0.6f * r * std::sin(a))
                < 0.22f * r)
                return Rgb {};
        }
        alpha = 1;
        float light = 0.5f + 0.5f * (dx * 0.6f - dy * 0.8f) / r;
        Rgb metal = mix(rgb(60, 66, 86), rgb(214, 220, 236), light);
        if (d > 0.9f * r)
            metal = scale(metal, 0.65f);
        return metal;
    });
    Shape play = polygon({ { 12.5f * k, 11 * k }, { 20.5f * k, 16 * k }, { 12.5f * k, 21 * k } });
    fillShape(c, 0, 0, c.width, c.height, shifted(play, 0.8f * k, 0.8f * k), rgb(0, 20, 20), 0.6f);
    fillShape(c, 0, 0, c.width, c.height, play, [k](float, float y) {
        return mix(rgb(170, 255, 238), rgb(30, 170, 150), (y / k - 9) / 13);
    });
}
