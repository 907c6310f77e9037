// BMP files (the program's bitmap resources and any BMP bytes) into bitmap objects. Every field
// read from the file is checked against the buffer before use.
#include <QImage>
#include <algorithm>
#include <cstdint>
#include <iterator>

#include "platform/resource_table.h"
#include "platform/win32_gdi.h"
#include "platform/window_records.h"

namespace {

// Little-endian reads with the bounds checked by the caller's `fits`.
uint32_t read16(const unsigned char* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8;
}
// read16 returns an unsigned 32-bit value, so moving the upper half up by 16 cannot overflow a
// signed int.
uint32_t read32(const unsigned char* p)
{
    return read16(p) | read16(p + 2) << 16;
}

constexpr size_t fileHeaderBytes = 14;
// Caps the image allocation whatever the header claims; 4096 x 4096 is exactly at the limit and
// still passes.
constexpr int64_t maxPixels = 16 * 1024 * 1024;
constexpr uint32_t biRgb = 0;

} // namespace

HBITMAP createBitmapFromBmp(const unsigned char* bytes, size_t length)
{
    // The offset is tested first, so length - offset cannot wrap, and no sum of two file values is
    // formed that could overflow.
    auto fits = [&](uint64_t offset, uint64_t count) {
        return offset <= length && count <= length - offset;
    };
    // BITMAPFILEHEADER: "BM", file size, two reserved words, offset of the pixel array.
    if (!bytes || !fits(0, fileHeaderBytes + 4) || bytes[0] != 'B' || bytes[1] != 'M')
        return nullptr;
    uint64_t pixelOffset = read32(bytes + 10);
    uint32_t headerBytes = read32(bytes + 14);
    // The whole header must be present before its fields are read. The branches below accept 12
    // bytes or at least 40, which covers their furthest reads, at header + 10 and header + 32.
    if (!fits(fileHeaderBytes, headerBytes))
        return nullptr;
    const unsigned char* header = bytes + fileHeaderBytes;
    int64_t width, height;
    uint32_t bitsPixel, compression = biRgb, colorsUsed = 0;
    size_t paletteEntryBytes;
    if (headerBytes == 12) {
        // BITMAPCOREHEADER: 16-bit width and height, RGBTRIPLE palette.
        width = read16(header + 4);
        // The cast keeps the sign, so a negative height means top-down rows for this short header
        // too.
        height = int16_t(read16(header + 6));
        bitsPixel = read16(header + 10);
        paletteEntryBytes = 3;
    } else if (headerBytes >= 40) {
        // BITMAPINFOHEADER and its later versions: signed height, negative for top-down rows.
        width = int32_t(read32(header + 4));
        height = int32_t(read32(header + 8));
        bitsPixel = read16(header + 14);
        compression = read32(header + 16);
        colorsUsed = read32(header + 32);
        paletteEntryBytes = 4;
    } else {
        return nullptr;
    }
    // Height is held in 64 bits, so negating even the lowest 32-bit value is defined, and the
    // product of width and height below cannot overflow.
    bool topDown = height < 0;
    if (topDown)
        height = -height;
    if (compression != biRgb || width <= 0 || height <= 0 || width * height > maxPixels)
        return nullptr;
    if (bitsPixel != 1 && bitsPixel != 4 && bitsPixel != 8 && bitsPixel != 24 && bitsPixel != 32)
        return nullptr;

    QRgb palette[256];
    // Starting from black gives a defined colour to indexes beyond the stored palette. With 16
    // stored colours at 8 bits, pixel value 200 comes out black, so the pixel loop needs no index
    // check.
    std::fill(std::begin(palette), std::end(palette), qRgb(0, 0, 0));
    if (bitsPixel <= 8) {
        // A count of zero means the full palette for the depth, such as 16 entries at 4 bits. A
        // larger count than that is refused, which also keeps the writes inside the 256-entry
        // array.
        uint32_t entries = colorsUsed ? colorsUsed : (1u << bitsPixel);
        if (entries > (1u << bitsPixel))
            return nullptr;
        uint64_t paletteOffset = fileHeaderBytes + uint64_t(headerBytes);
        if (!fits(paletteOffset, uint64_t(entries) * paletteEntryBytes))
            return nullptr;
        for (uint32_t i = 0; i < entries; ++i) {
            const unsigned char* entry = bytes + paletteOffset + i * paletteEntryBytes;
            palette[i] = qRgb(entry[2], entry[1], entry[0]); // stored blue, green, red
        }
    }
    // Rows are padded to whole 4-byte units: 5 pixels at 24 bits are 120 bits, (120 + 31) / 32
    // gives 4 units, so the stride is 16 bytes.
    uint64_t stride = ((uint64_t(width) * bitsPixel + 31) / 32) * 4;
    // This one check covers every source read in the loops below, since each row lies within its
    // stride.
    if (!fits(pixelOffset, stride * uint64_t(height)))
        return nullptr;

    QImage image(int(width), int(height), QImage::Format_RGB32);
    if (image.isNull())
        return nullptr;
    for (int64_t row = 0; row < height; ++row) {
        const unsigned char* source = bytes + pixelOffset + uint64_t(row) * stride;
        // Bottom-up files store the lowest row first: with height 3, stored row 0 goes to y = 2.
        int64_t y = topDown ? row : height - 1 - row;
        QRgb* line = reinterpret_cast<QRgb*>(image.scanLine(int(y)));
        for (int64_t x = 0; x < width; ++x) {
            switch (bitsPixel) {
            case 1:
                // The leftmost pixel is the highest bit: x = 10 reads byte 1 shifted right by 5.
                line[x] = palette[(source[x / 8] >> (7 - x % 8)) & 1];
                break;
            case 4:
                // Even x takes the high four bits of the byte, odd x the low four.
                line[x] = palette[(source[x / 2] >> (x % 2 ? 0 : 4)) & 0x0F];
                break;
            case 8:
                line[x] = palette[source[x]];
                break;
            case 24:
                line[x] = qRgb(source[3 * x + 2], source[3 * x + 1], source[3 * x]);
                break;
            default:
                // The fourth byte of each pixel is ignored, and qRgb makes the result opaque.
                line[x] = qRgb(source[4 * x + 2], source[4 * x + 1], source[4 * x]);
                break;
            }
        }
    }
    // The pixels are 32-bit by now whatever the file held, so the file's own depth is passed along
    // separately.
    return createBitmapObject(image, int(bitsPixel));
}

HBITMAP LoadBitmapA(HINSTANCE, LPCSTR name)
{
    if (!IS_INTRESOURCE(name))
        return nullptr;
    const ResourceEntry* entry = findResource(ResourceType::bitmap, int(uintptr_t(name)));
    return entry ? createBitmapFromBmp(entry->data, entry->size) : nullptr;
}
