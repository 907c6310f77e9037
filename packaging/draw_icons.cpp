// Draws the desktop icons of the program from the skin's reel: PNG files at the hicolor sizes
// (DIR/SIZExSIZE/apps/tovalinder.png) and a scalable SVG (DIR/scalable/apps/tovalinder.svg).
// Usage: draw_icons DIR
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>
#include <zlib.h>

#include "resources/draw_canvas.h"
#include "resources/skin_art.h"

namespace {

constexpr int iconSizes[] = { 16, 22, 24, 32, 48, 64, 128, 256 };

void put32(std::vector<uint8_t>& out, uint32_t value)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(uint8_t(value >> shift));
}

// One PNG chunk: length, type, data, CRC-32 over type and data (ISO/IEC 15948, 5.3).
void putChunk(std::vector<uint8_t>& out, const char* type, const std::vector<uint8_t>& data)
{
    put32(out, uint32_t(data.size()));
    const size_t typeAt = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), data.begin(), data.end());
    put32(out, uint32_t(crc32(0, out.data() + typeAt, uInt(out.size() - typeAt))));
}

uint8_t channel(float value)
{
    return uint8_t(std::lround(std::fmin(std::fmax(value, 0.0f), 255.0f)));
}

// An 8-bit RGBA PNG of the canvas, colour with straight alpha.
bool writePng(const std::string& path, const Canvas& c)
{
    std::vector<uint8_t> raw;
    for (int y = 0; y < c.height; ++y) {
        raw.push_back(0); // filter type None
        for (int x = 0; x < c.width; ++x) {
            const Rgb p = c.at(x, y);
            raw.push_back(channel(p.r));
            raw.push_back(channel(p.g));
            raw.push_back(channel(p.b));
            raw.push_back(channel(c.alpha[size_t(y) * c.width + x] * 255));
        }
    }
    uLongf packedSize = compressBound(uLong(raw.size()));
    std::vector<uint8_t> packed(packedSize);
    if (compress2(packed.data(), &packedSize, raw.data(), uLong(raw.size()), 9) != Z_OK)
        return false;
    packed.resize(packedSize);

    std::vector<uint8_t> png = { 0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n' };
    std::vector<uint8_t> header;
    put32(header, uint32_t(c.width));
    put32(header, uint32_t(c.height));
    header.insert(
        header.end(), { 8, 6, 0, 0, 0 }); // 8 bits, RGBA, deflate, no filter, no interlace
    putChunk(png, "IHDR", header);
    putChunk(png, "IDAT", packed);
    putChunk(png, "IEND", {});
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file)
        return false;
    bool ok = std::fwrite(png.data(), 1, png.size(), file) == png.size();
    return std::fclose(file) == 0 && ok;
}

// The same reel as drawIcon on its 32-unit grid: a metal disc lit from the top right with five
// windows, a darker rim, and the play triangle with its shadow.
const char* svgText = R"svg(<?xml version="1.0" encoding="UTF-8"?>
<svg xmlns="http://www.w3.org/2000/svg" width="32" height="32" viewBox="0 0 32 32">
  <defs>
    <linearGradient id="metal" gradientUnits="userSpaceOnUse" x1="7" y1="28" x2="25" y2="4">
      <stop offset="0" stop-color="#3c4256"/>
      <stop offset="1" stop-color="#d6dcec"/>
    </linearGradient>
    <linearGradient id="play" gradientUnits="userSpaceOnUse" x1="0" y1="9" x2="0" y2="22">
      <stop offset="0" stop-color="#aaffee"/>
      <stop offset="1" stop-color="#1eaa96"/>
    </linearGradient>
    <mask id="windows">
      <rect width="32" height="32" fill="#fff"/>
      <g fill="#000">
        <circle cx="16" cy="7" r="3.3"/>
        <circle cx="24.56" cy="13.22" r="3.3"/>
        <circle cx="21.29" cy="23.28" r="3.3"/>
        <circle cx="10.71" cy="23.28" r="3.3"/>
        <circle cx="7.44" cy="13.22" r="3.3"/>
      </g>
    </mask>
  </defs>
  <g mask="url(#windows)">
    <circle cx="16" cy="16" r="15" fill="url(#metal)"/>
    <circle cx="16" cy="16" r="14.25" fill="none" stroke="#000" stroke-opacity="0.35" stroke-width="1.5"/>
  </g>
  <polygon points="13.3,11.8 21.3,16.8 13.3,21.8" fill="#001414" fill-opacity="0.6"/>
  <polygon points="12.5,11 20.5,16 12.5,21" fill="url(#play)"/>
</svg>
)svg";

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: draw_icons DIR\n");
        return 2;
    }
    namespace fs = std::filesystem;
    const fs::path out = argv[1];
    for (int size : iconSizes) {
        Canvas icon(size, size, Rgb {});
        drawIcon(icon);
        const fs::path dir = out / (std::to_string(size) + "x" + std::to_string(size)) / "apps";
        std::error_code error;
        fs::create_directories(dir, error);
        if (error || !writePng((dir / "tovalinder.png").string(), icon)) {
            std::fprintf(stderr, "draw_icons: cannot write %s\n", dir.c_str());
            return 1;
        }
    }
    const fs::path scalable = out / "scalable" / "apps";
    std::error_code error;
    fs::create_directories(scalable, error);
    FILE* svg = std::fopen((scalable / "tovalinder.svg").c_str(), "wb");
    if (!svg || std::fputs(svgText, svg) < 0 || std::fclose(svg) != 0) {
        std::fprintf(stderr, "draw_icons: cannot write %s\n", scalable.c_str());
        return 1;
    }
    return 0;
}
