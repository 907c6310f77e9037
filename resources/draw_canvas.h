// Raster tools of the skin drawing program: an RGB canvas with anti-aliased shape filling, a
// palette chooser and the writers of 8-bit BMP and 32-bit ICO files. Plain C++, no libraries.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

struct Rgb {
    float r = 0, g = 0, b = 0;
};

constexpr Rgb rgb(int r, int g, int b)
{
    return Rgb { float(r), float(g), float(b) };
}
Rgb mix(Rgb a, Rgb b, float t);
Rgb scale(Rgb a, float f);

// A picture in floating point RGB (0..255) with a coverage channel (0..1) for the icon.
struct Canvas {
    int width = 0;
    int height = 0;
    std::vector<Rgb> pixels;
    std::vector<float> alpha;

    Canvas(int w, int h, Rgb fill);
    Rgb& at(int x, int y) { return pixels[size_t(y) * width + x]; }
    Rgb at(int x, int y) const { return pixels[size_t(y) * width + x]; }
    // Lays colour c over pixel (x, y) with opacity a; outside pixels are ignored.
    void blend(int x, int y, Rgb c, float a);
    void set(int x, int y, Rgb c);
    void fillRect(int x, int y, int w, int h, Rgb c);
};

// Inside test of a shape in canvas coordinates (pixel (x, y) spans x..x+1, y..y+1).
using Shape = std::function<bool(float, float)>;
// Colour of a shape at a canvas point.
using Paint = std::function<Rgb(float, float)>;

// Fills the shape within the box [x0, x1) x [y0, y1) (clipped to the canvas) with 4 x 4
// samples per pixel, so that edges are smoothed; opacity scales the coverage.
void fillShape(Canvas& canvas, int x0, int y0, int x1, int y1, const Shape& shape,
    const Paint& paint, float opacity = 1.0f);
void fillShape(Canvas& canvas, int x0, int y0, int x1, int y1, const Shape& shape, Rgb colour,
    float opacity = 1.0f);

Shape polygon(std::vector<std::pair<float, float>> points);
Shape circle(float cx, float cy, float r);
Shape box(float x0, float y0, float x1, float y1);
Shape roundBox(float x0, float y0, float x1, float y1, float radius);
Shape thickLine(float xa, float ya, float xb, float yb, float halfWidth);
Shape shapeUnion(Shape a, Shape b);
Shape shapeMinus(Shape a, Shape b);
Shape shifted(Shape a, float dx, float dy);

// A palette of 256 colours: the given fixed colours first, the rest chosen by k-means over the
// colours of the given canvases (weighted by how often they occur).
std::vector<Rgb> choosePalette(
    const std::vector<Rgb>& fixedColours, const std::vector<const Canvas*>& canvases);

// Index of the palette entry nearest to c.
int nearestIndex(const std::vector<Rgb>& palette, Rgb c);

// A rectangle [x0, x1) x [y0, y1).
struct Area {
    int x0, y0, x1, y1;
    bool contains(int x, int y) const { return x >= x0 && x < x1 && y >= y0 && y < y1; }
};

// Palette indices of a canvas: nearest colours, with Floyd-Steinberg error diffusion inside
// the given area only (so that crisp parts such as frames keep their exact colours).
std::vector<uint8_t> quantize(
    const Canvas& canvas, const std::vector<Rgb>& palette, Area diffused = Area { 0, 0, 0, 0 });

// Writes an uncompressed bottom-up BMP with BITMAPINFOHEADER, 8 bits per pixel and a
// 256-entry colour table. Returns false when the file cannot be written.
bool writeBmp8(const std::string& path, int width, int height, const std::vector<uint8_t>& indices,
    const std::vector<Rgb>& palette);
// Writes a 24-bit bottom-up BMP (for looking at composed pictures).
bool writeBmp24(const std::string& path, const Canvas& canvas);
// Writes an ICO file with one 32-bit image (straight alpha plus the AND mask).
bool writeIco32(const std::string& path, const Canvas& canvas);
