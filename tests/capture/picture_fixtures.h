// Pictures for the capture tests: 24-bit BMP files written byte by byte, and JPEG files decoded
// back with libjpeg for pixel comparisons.
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <jpeglib.h>
#include <string>
#include <vector>

// One pixel as blue, green, red.
using Bgr = std::array<uint8_t, 3>;

inline void putLe(std::vector<uint8_t>& out, size_t at, uint32_t value, int bytes)
{
    for (int i = 0; i < bytes; i++)
        out[at + i] = uint8_t(value >> (8 * i));
}

// The bytes of a bottom-up 24-bit BMP file of w x h whose pixel (x, y) (y = 0 the top row) is
// pixel(x, y); rows are padded to a multiple of 4 bytes.
inline std::vector<uint8_t> bmpBytes(
    int w, int h, const std::function<Bgr(int x, int y)>& pixel, uint16_t bitCount = 24)
{
    const size_t rowBytes = (size_t(w) * 3 + 3) & ~size_t(3);
    std::vector<uint8_t> out(54 + rowBytes * h, 0);
    out[0] = 'B';
    out[1] = 'M';
    putLe(out, 2, uint32_t(out.size()), 4); // bfSize
    putLe(out, 10, 54, 4); // bfOffBits
    putLe(out, 14, 40, 4); // biSize
    putLe(out, 18, uint32_t(w), 4); // biWidth
    putLe(out, 22, uint32_t(h), 4); // biHeight: positive, bottom row first
    putLe(out, 26, 1, 2); // biPlanes
    putLe(out, 28, bitCount, 2); // biBitCount
    putLe(out, 34, uint32_t(rowBytes * h), 4); // biSizeImage
    for (int i = 0; i < h; i++) // the i-th stored row is picture row h - 1 - i
        for (int x = 0; x < w; x++) {
            Bgr p = pixel(x, h - 1 - i);
            std::copy(p.begin(), p.end(), out.begin() + 54 + i * rowBytes + x * 3);
        }
    return out;
}

inline void writeBytes(const std::filesystem::path& path, const std::vector<uint8_t>& bytes)
{
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

inline std::vector<uint8_t> readBytes(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// A picture read back: top row first, 3 bytes per pixel in blue, green, red order.
struct Picture {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> pixels;
    bool baseline = false; // the frame header is SOF0
    Bgr at(int x, int y) const
    {
        const uint8_t* p = pixels.data() + (size_t(y) * width + x) * 3;
        return { p[0], p[1], p[2] };
    }
};

// Decodes a JPEG file; width 0 when it is no JPEG.
inline Picture decodeJpeg(const std::filesystem::path& path)
{
    Picture picture;
    std::vector<uint8_t> bytes = readBytes(path);
    if (bytes.size() < 4 || bytes[0] != 0xFF || bytes[1] != 0xD8)
        return picture;
    for (size_t i = 0; i + 1 < bytes.size(); i++)
        if (bytes[i] == 0xFF && bytes[i + 1] == 0xC0)
            picture.baseline = true;
    jpeg_decompress_struct info;
    jpeg_error_mgr errors;
    info.err = jpeg_std_error(&errors);
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, bytes.data(), static_cast<unsigned long>(bytes.size()));
    jpeg_read_header(&info, TRUE);
    info.out_color_space = JCS_EXT_BGR;
    jpeg_start_decompress(&info);
    picture.width = int(info.output_width);
    picture.height = int(info.output_height);
    picture.pixels.resize(size_t(picture.width) * picture.height * 3);
    while (info.output_scanline < info.output_height) {
        JSAMPROW row = picture.pixels.data() + size_t(info.output_scanline) * picture.width * 3;
        jpeg_read_scanlines(&info, &row, 1);
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    return picture;
}

// Reads a bottom-up 24-bit BMP file into a top-row-first picture; width 0 when it is none.
inline Picture decodeBmp(const std::filesystem::path& path)
{
    Picture picture;
    std::vector<uint8_t> b = readBytes(path);
    auto le = [&](size_t at, int n) {
        uint32_t v = 0;
        for (int i = n - 1; i >= 0; i--)
            v = v << 8 | b[at + i];
        return v;
    };
    if (b.size() < 54 || b[0] != 'B' || b[1] != 'M' || le(28, 2) != 24)
        return picture;
    int w = int(le(18, 4)), h = int(le(22, 4));
    size_t offset = le(10, 4), rowBytes = (size_t(w) * 3 + 3) & ~size_t(3);
    if (w <= 0 || h <= 0 || offset + rowBytes * h > b.size())
        return picture;
    picture.width = w;
    picture.height = h;
    picture.pixels.resize(size_t(w) * h * 3);
    for (int y = 0; y < h; y++)
        std::copy_n(b.begin() + offset + (h - 1 - y) * rowBytes, size_t(w) * 3,
            picture.pixels.begin() + size_t(y) * w * 3);
    return picture;
}

// Whether two pixels agree within a tolerance per channel (JPEG is lossy).
inline bool near(Bgr a, Bgr b, int tolerance = 24)
{
    for (int i = 0; i < 3; i++)
        if (std::abs(int(a[i]) - int(b[i])) > tolerance)
            return false;
    return true;
}
