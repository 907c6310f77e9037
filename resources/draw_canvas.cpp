// Raster tools of the skin drawing program (see draw_canvas.h).
#include "resources/draw_canvas.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>

// Shapes and paints are plain functions of a canvas point; fillShape samples them and blends the
// result into a Canvas of float colours. Those colours may leave 0..255 while drawing and are
// clamped only when a palette is chosen, a canvas is quantized or bytes are written. For 8-bit
// output, choosePalette builds one palette over several canvases, quantize turns each canvas into
// indices, and writeBmp8 stores both. The writers build the whole file in memory, flip the rows to
// bottom-up order and write it in one go.
Rgb mix(Rgb a, Rgb b, float t)
{
    return Rgb { a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t };
}

Rgb scale(Rgb a, float f)
{
    return Rgb { a.r * f, a.g * f, a.b * f };
}

// A new canvas is fully opaque, so a picture that needs a transparent background must clear alpha
// itself.
Canvas::Canvas(int w, int h, Rgb fill)
    : width(w)
    , height(h)
    , pixels(size_t(w) * h, fill)
    , alpha(size_t(w) * h, 1.0f)
{
}

void Canvas::blend(int x, int y, Rgb c, float a)
{
    if (x < 0 || y < 0 || x >= width || y >= height || a <= 0)
        return;
    a = std::min(a, 1.0f);
    size_t i = size_t(y) * width + x;
    // Straight-alpha "over": matters only for the icon, whose background is transparent.
    float below = alpha[i];
    // Over an opaque pixel, out stays 1 and a = 0.25 gives a quarter of c and three quarters of
    // the old colour. Over a pixel with alpha 0 the result is exactly c with alpha a, so the
    // hidden colour does not bleed in.
    float out = a + below * (1 - a);
    if (out <= 0)
        return;
    Rgb& p = pixels[i];
    p.r = (c.r * a + p.r * below * (1 - a)) / out;
    p.g = (c.g * a + p.g * below * (1 - a)) / out;
    p.b = (c.b * a + p.b * below * (1 - a)) / out;
    alpha[i] = out;
}

// Unlike blend, this replaces the colour and makes the pixel opaque whatever its alpha was.
void Canvas::set(int x, int y, Rgb c)
{
    if (x < 0 || y < 0 || x >= width || y >= height)
        return;
    at(x, y) = c;
    alpha[size_t(y) * width + x] = 1.0f;
}

void Canvas::fillRect(int x, int y, int w, int h, Rgb c)
{
    for (int j = y; j < y + h; ++j)
        for (int i = x; i < x + w; ++i)
            set(i, j, c);
}

// The box limits the work but also cuts the shape: parts outside it are not drawn. Two shapes that
// meet inside a pixel are blended one after the other, so two halves leave a quarter of the
// background showing; joining them with shapeUnion first avoids that seam.
void fillShape(Canvas& canvas, int x0, int y0, int x1, int y1, const Shape& shape,
    const Paint& paint, float opacity)
{
    x0 = std::max(x0, 0);
    y0 = std::max(y0, 0);
    x1 = std::min(x1, canvas.width);
    y1 = std::min(y1, canvas.height);
    for (int y = y0; y < y1; ++y) {
        for (int x = x0; x < x1; ++x) {
            int hits = 0;
            // The samples lie at 0.125, 0.375, 0.625 and 0.875 of the pixel in each direction.
            for (int sy = 0; sy < 4; ++sy)
                for (int sx = 0; sx < 4; ++sx)
                    hits += shape(x + (sx + 0.5f) / 4, y + (sy + 0.5f) / 4) ? 1 : 0;
            // The paint is asked once, at the pixel centre, so only coverage is smoothed. With 8
            // hits and opacity 0.5 the pixel is blended at 0.25.
            if (hits)
                canvas.blend(x, y, paint(x + 0.5f, y + 0.5f), opacity * hits / 16.0f);
        }
    }
}

void fillShape(
    Canvas& canvas, int x0, int y0, int x1, int y1, const Shape& shape, Rgb colour, float opacity)
{
    fillShape(
        canvas, x0, y0, x1, y1, shape, [colour](float, float) { return colour; }, opacity);
}

// Even-odd test: each edge crossed to the right of the point flips the answer, so an area enclosed
// twice counts as outside. An empty list encloses nothing.
Shape polygon(std::vector<std::pair<float, float>> points)
{
    return [points](float x, float y) {
        bool inside = false;
        for (size_t i = 0, j = points.size() - 1; i < points.size(); j = i++) {
            auto [xi, yi] = points[i];
            auto [xj, yj] = points[j];
            // Comparing both ends with the same strict test counts a shared corner once and skips
            // horizontal edges, which would otherwise divide by zero.
            if ((yi > y) != (yj > y) && x < (xj - xi) * (y - yi) / (yj - yi) + xi)
                inside = !inside;
        }
        return inside;
    };
}

Shape circle(float cx, float cy, float r)
{
    return [=](float x, float y) { return (x - cx) * (x - cx) + (y - cy) * (y - cy) < r * r; };
}

// The right and bottom edges are excluded, so boxes that share an edge never claim the same
// sample.
Shape box(float x0, float y0, float x1, float y1)
{
    return [=](float x, float y) { return x >= x0 && x < x1 && y >= y0 && y < y1; };
}

// The radius must not exceed half the width or height, since std::clamp needs its lower bound not
// above its upper one.
Shape roundBox(float x0, float y0, float x1, float y1, float radius)
{
    return [=](float x, float y) {
        if (x < x0 || x >= x1 || y < y0 || y >= y1)
            return false;
        // The nearest point of the box shrunk by radius acts as the corner's centre; beside a
        // straight edge the distance always passes. In a box from 0 to 10 with radius 3, point (1,
        // 1) measures from (3, 3): 8 <= 9, inside; (0.5, 0.5) gives 12.5, outside.
        float cx = std::clamp(x, x0 + radius, x1 - radius);
        float cy = std::clamp(y, y0 + radius, y1 - radius);
        return (x - cx) * (x - cx) + (y - cy) * (y - cy) <= radius * radius;
    };
}

Shape thickLine(float xa, float ya, float xb, float yb, float halfWidth)
{
    return [=](float x, float y) {
        float dx = xb - xa, dy = yb - ya;
        // t is the closest place along the line, and clamping it to 0..1 gives round ends. The two
        // end points must differ, or the divisor is zero.
        float t = std::clamp(((x - xa) * dx + (y - ya) * dy) / (dx * dx + dy * dy), 0.0f, 1.0f);
        float px = xa + t * dx - x, py = ya + t * dy - y;
        return px * px + py * py <= halfWidth * halfWidth;
    };
}

Shape shapeUnion(Shape a, Shape b)
{
    return [a, b](float x, float y) { return a(x, y) || b(x, y); };
}

Shape shapeMinus(Shape a, Shape b)
{
    return [a, b](float x, float y) { return a(x, y) && !b(x, y); };
}

// The sample point is moved the opposite way, which makes the shape appear moved by (dx, dy).
Shape shifted(Shape a, float dx, float dy)
{
    return [a, dx, dy](float x, float y) { return a(x - dx, y - dy); };
}

namespace {

// The value is a squared distance, fit for comparing but not a length.
float distance2(Rgb a, Rgb b)
{
    // Weighted towards green, where the eye tells shades apart best.
    float dr = a.r - b.r, dg = a.g - b.g, db = a.b - b.b;
    return 2 * dr * dr + 4 * dg * dg + 3 * db * db;
}

Rgb clamped(Rgb c)
{
    return Rgb { std::clamp(c.r, 0.0f, 255.0f), std::clamp(c.g, 0.0f, 255.0f),
        std::clamp(c.b, 0.0f, 255.0f) };
}

// Clamping comes before the cast because a value outside 0..255 would wrap around in uint8_t.
uint8_t byteOf(float v)
{
    return uint8_t(std::lround(std::clamp(v, 0.0f, 255.0f)));
}

struct WeightedColour {
    Rgb colour;
    double weight;
};

} // namespace

// The palette must hold at least one entry. On a tie the lowest index wins, so fixed colours go
// before chosen ones.
int nearestIndex(const std::vector<Rgb>& palette, Rgb c)
{
    int best = 0;
    float bestDistance = distance2(palette[0], c);
    for (size_t i = 1; i < palette.size(); ++i) {
        float d = distance2(palette[i], c);
        if (d < bestDistance) {
            bestDistance = d;
            best = int(i);
        }
    }
    return best;
}

// The fixed colours keep their indices and are only rounded at the end. There may be at most 256
// of them, as the sums below have 256 slots.
std::vector<Rgb> choosePalette(
    const std::vector<Rgb>& fixedColours, const std::vector<const Canvas*>& canvases)
{
    // Histogram of the colours in use, rounded to whole steps of 2.
    std::map<uint32_t, WeightedColour> histogram;
    for (const Canvas* canvas : canvases) {
        for (const Rgb& p : canvas->pixels) {
            Rgb c = clamped(p);
            // Each channel gets its own byte of the key: (200, 101, 3) becomes 100, 50, 1, and a
            // green of 100 falls into the same bin.
            uint32_t key = (uint32_t(c.r) / 2) << 16 | (uint32_t(c.g) / 2) << 8 | uint32_t(c.b) / 2;
            auto& entry = histogram[key];
            // This keeps a running mean: the first colour has share 1 and replaces the empty
            // entry, the third has share 1/3.
            entry.colour = mix(entry.colour, c, float(1.0 / (entry.weight + 1)));
            entry.weight += 1;
        }
    }
    std::vector<WeightedColour> colours;
    for (auto& [key, entry] : histogram)
        colours.push_back(entry);

    std::vector<Rgb> palette = fixedColours;
    size_t fixedCount = palette.size();
    // Seed the free entries with the colours worst served by the palette so far.
    std::vector<float> served(colours.size());
    for (size_t k = 0; k < colours.size(); ++k)
        served[k] = palette.empty()
            ? 1e30f
            : distance2(palette[nearestIndex(palette, colours[k].colour)], colours[k].colour);
    while (palette.size() < 256 && !colours.empty()) {
        double worst = 0;
        size_t worstIndex = 0;
        for (size_t k = 0; k < colours.size(); ++k) {
            // The square root keeps large flat areas from taking every entry: 10000 pixels count
            // 100 times as much as one, so rare but distant colours still get a place.
            double d = served[k] * std::sqrt(colours[k].weight);
            if (d > worst) {
                worst = d;
                worstIndex = k;
            }
        }
        // Every colour already has an exact entry, so further seeds would be duplicates.
        if (worst <= 0)
            break;
        Rgb added = colours[worstIndex].colour;
        palette.push_back(added);
        // Only the new entry can bring a colour closer, so one comparison each replaces a search
        // of the whole palette.
        for (size_t k = 0; k < colours.size(); ++k)
            served[k] = std::min(served[k], distance2(added, colours[k].colour));
    }
    // The loops below index all 256 entries, so unused ones are filled with black first.
    while (palette.size() < 256)
        palette.push_back(Rgb {});

    // Lloyd iterations move only the free entries.
    for (int iteration = 0; iteration < 12; ++iteration) {
        std::vector<double> sumR(256), sumG(256), sumB(256), weight(256);
        for (const auto& c : colours) {
            // Fixed entries take part in the matching, so colours they serve do not pull on the
            // free ones.
            int i = nearestIndex(palette, c.colour);
            sumR[i] += c.colour.r * c.weight;
            sumG[i] += c.colour.g * c.weight;
            sumB[i] += c.colour.b * c.weight;
            weight[i] += c.weight;
        }
        for (size_t i = fixedCount; i < 256; ++i) {
            // An entry that no colour chose stays where it is, which also avoids dividing by zero.
            if (weight[i] > 0)
                palette[i] = Rgb { float(sumR[i] / weight[i]), float(sumG[i] / weight[i]),
                    float(sumB[i] / weight[i]) };
        }
    }
    // Whole values here make quantize measure its errors against the very colours that writeBmp8
    // stores.
    for (Rgb& c : palette)
        c = Rgb { float(byteOf(c.r)), float(byteOf(c.g)), float(byteOf(c.b)) };
    return palette;
}

std::vector<uint8_t> quantize(const Canvas& canvas, const std::vector<Rgb>& palette, Area diffused)
{
    std::vector<uint8_t> out(size_t(canvas.width) * canvas.height);
    // Diffused errors pile up in this copy, so the canvas itself is not changed.
    std::vector<Rgb> work = canvas.pixels;
    for (int y = 0; y < canvas.height; ++y) {
        for (int x = 0; x < canvas.width; ++x) {
            Rgb c = clamped(work[size_t(y) * canvas.width + x]);
            int i = nearestIndex(palette, c);
            out[size_t(y) * canvas.width + x] = uint8_t(i);
            if (!diffused.contains(x, y))
                continue;
            Rgb e { c.r - palette[i].r, c.g - palette[i].g, c.b - palette[i].b };
            auto spread = [&](int dx, int dy, float f) {
                int nx = x + dx, ny = y + dy;
                // Error that would leave the area is dropped. This is also the only bounds check
                // on the write, so the area must lie within the canvas.
                if (!diffused.contains(nx, ny))
                    return;
                Rgb& n = work[size_t(ny) * canvas.width + nx];
                n.r += e.r * f;
                n.g += e.g * f;
                n.b += e.b * f;
            };
            // The four shares add up to 16/16 and go only to pixels not yet visited. An error of 4
            // passes 1.75 to the right-hand neighbour.
            spread(1, 0, 7 / 16.0f);
            spread(-1, 1, 3 / 16.0f);
            spread(0, 1, 5 / 16.0f);
            spread(1, 1, 1 / 16.0f);
        }
    }
    return out;
}

namespace {

// The low byte goes first, as BMP and ICO files require: 0x1234 is stored as 34 12.
void put16(std::vector<uint8_t>& b, uint32_t v)
{
    b.push_back(uint8_t(v));
    b.push_back(uint8_t(v >> 8));
}

void put32(std::vector<uint8_t>& b, uint32_t v)
{
    put16(b, v & 0xFFFF);
    put16(b, v >> 16);
}

void putInfoHeader(std::vector<uint8_t>& b, int width, int height, int bits, uint32_t imageSize,
    uint32_t coloursUsed)
{
    put32(b, 40); // biSize
    put32(b, uint32_t(width));
    put32(b, uint32_t(height)); // positive: rows stored bottom-up
    put16(b, 1); // biPlanes
    put16(b, uint32_t(bits));
    put32(b, 0); // BI_RGB
    put32(b, imageSize);
    put32(b, 2835); // 72 dots per inch
    put32(b, 2835);
    put32(b, coloursUsed);
    put32(b, 0); // all colours important
}

bool writeFile(const std::string& path, const std::vector<uint8_t>& bytes)
{
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return false;
    bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // The file is closed even after a short write, and a failed close counts as failure because
    // buffered data may only reach the disk then.
    return std::fclose(f) == 0 && ok;
}

} // namespace

bool writeBmp8(const std::string& path, int width, int height, const std::vector<uint8_t>& indices,
    const std::vector<Rgb>& palette)
{
    // BMP rows are padded to a multiple of 4 bytes: a width of 329 gives a stride of 332.
    uint32_t stride = (uint32_t(width) + 3) & ~3u;
    uint32_t imageSize = stride * uint32_t(height);
    uint32_t offset = 14 + 40 + 256 * 4;
    std::vector<uint8_t> b;
    b.push_back('B');
    b.push_back('M');
    put32(b, offset + imageSize);
    put32(b, 0);
    put32(b, offset);
    putInfoHeader(b, width, height, 8, imageSize, 256);
    for (int i = 0; i < 256; ++i) {
        // Entries missing from a short palette are written as black, since the table must always
        // have 256.
        Rgb c = i < int(palette.size()) ? palette[i] : Rgb {};
        b.push_back(byteOf(c.b));
        b.push_back(byteOf(c.g));
        b.push_back(byteOf(c.r));
        b.push_back(0);
    }
    for (int y = height - 1; y >= 0; --y) {
        for (int x = 0; x < width; ++x)
            b.push_back(indices[size_t(y) * width + x]);
        for (uint32_t pad = uint32_t(width); pad < stride; ++pad)
            b.push_back(0);
    }
    return writeFile(path, b);
}

bool writeBmp24(const std::string& path, const Canvas& canvas)
{
    // Three bytes per pixel before padding: 10 pixels take 30 bytes, stored as 32.
    uint32_t stride = (uint32_t(canvas.width) * 3 + 3) & ~3u;
    uint32_t imageSize = stride * uint32_t(canvas.height);
    std::vector<uint8_t> b;
    b.push_back('B');
    b.push_back('M');
    put32(b, 54 + imageSize);
    put32(b, 0);
    put32(b, 54);
    putInfoHeader(b, canvas.width, canvas.height, 24, imageSize, 0);
    for (int y = canvas.height - 1; y >= 0; --y) {
        for (int x = 0; x < canvas.width; ++x) {
            Rgb c = canvas.at(x, y);
            b.push_back(byteOf(c.b));
            b.push_back(byteOf(c.g));
            b.push_back(byteOf(c.r));
        }
        for (uint32_t pad = uint32_t(canvas.width) * 3; pad < stride; ++pad)
            b.push_back(0);
    }
    return writeFile(path, b);
}

bool writeIco32(const std::string& path, const Canvas& canvas)
{
    int w = canvas.width, h = canvas.height;
    // The mask has one bit per pixel in rows of whole 32-bit words: 32 pixels take 4 bytes, 33
    // take 8.
    uint32_t maskStride = ((uint32_t(w) + 31) / 32) * 4;
    uint32_t imageSize = uint32_t(w) * h * 4 + maskStride * h;
    std::vector<uint8_t> b;
    put16(b, 0); // reserved
    put16(b, 1); // icon
    put16(b, 1); // one image
    // The size fields are single bytes; 256 is stored as 0, which the format reads as 256, so
    // larger icons do not fit.
    b.push_back(uint8_t(w));
    b.push_back(uint8_t(h));
    b.push_back(0); // no colour table
    b.push_back(0);
    put16(b, 1); // planes
    put16(b, 32); // bits per pixel
    put32(b, 40 + imageSize);
    // The picture follows the 6-byte header and a single 16-byte directory entry, at offset 22.
    put32(b, 6 + 16);
    // The image height counts the XOR picture and the AND mask together.
    putInfoHeader(b, w, 2 * h, 32, imageSize, 0);
    for (int y = h - 1; y >= 0; --y) {
        for (int x = 0; x < w; ++x) {
            Rgb c = canvas.at(x, y);
            b.push_back(byteOf(c.b));
            b.push_back(byteOf(c.g));
            b.push_back(byteOf(c.r));
            b.push_back(byteOf(canvas.alpha[size_t(y) * w + x] * 255));
        }
    }
    for (int y = h - 1; y >= 0; --y) {
        std::vector<uint8_t> row(maskStride, 0);
        for (int x = 0; x < w; ++x) {
            // A mask bit is set only where the alpha byte written above is 0, so both use the same
            // rounding. The leftmost pixel is the highest bit: x = 10 sets 0x20 in byte 1.
            if (byteOf(canvas.alpha[size_t(y) * w + x] * 255) == 0)
                row[x / 8] |= uint8_t(0x80 >> (x % 8));
        }
        b.insert(b.end(), row.begin(), row.end());
    }
    return writeFile(path, b);
}
