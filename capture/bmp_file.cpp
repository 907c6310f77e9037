// Uncompressed 24-bit BMP files: header coding, layout checks and bounded row reading.
#define _FILE_OFFSET_BITS 64
#include "capture/bmp_file.h"

#include <vector>

namespace {

// Reads a little-endian value byte by byte, so neither the host's byte order nor the alignment of
// p matters: 36 00 00 00 gives 54. The top byte is widened to unsigned before its shift, because a
// value of 0x80 or more would otherwise run into the sign bit of int.
uint32_t get32(const uint8_t* p)
{
    return p[0] | p[1] << 8 | p[2] << 16 | uint32_t(p[3]) << 24;
}
uint16_t get16(const uint8_t* p)
{
    return uint16_t(p[0] | p[1] << 8);
}
void put32(uint8_t* p, uint32_t v)
{
    for (int i = 0; i < 4; i++)
        p[i] = uint8_t(v >> (8 * i));
}
void put16(uint8_t* p, uint16_t v)
{
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}

} // namespace

// Each field is taken from its fixed disk offset instead of copying the struct over the bytes,
// since the compiler pads after the 16-bit bfType while the file has bfSize at offset 2. The
// information header begins at offset 14.
void decodeBmpHeaders(const uint8_t b[bmpHeadersSize], BmpHeaders& h)
{
    h.bfType = get16(b + 0);
    h.bfSize = get32(b + 2);
    h.bfReserved1 = get16(b + 6);
    h.bfReserved2 = get16(b + 8);
    h.bfOffBits = get32(b + 10);
    h.biSize = get32(b + 14);
    h.biWidth = int32_t(get32(b + 18));
    // The sign is kept, so a negative height stays negative and checkBmpPicture turns it down as
    // badLayout.
    h.biHeight = int32_t(get32(b + 22));
    h.biPlanes = get16(b + 26);
    h.biBitCount = get16(b + 28);
    h.biCompression = get32(b + 30);
    h.biSizeImage = get32(b + 34);
    h.biXPelsPerMeter = int32_t(get32(b + 38));
    h.biYPelsPerMeter = int32_t(get32(b + 42));
    h.biClrUsed = get32(b + 46);
    h.biClrImportant = get32(b + 50);
}

// Must mirror the offsets of decodeBmpHeaders exactly; together the fields fill all 54 bytes, so
// nothing in b is left unset.
void encodeBmpHeaders(const BmpHeaders& h, uint8_t b[bmpHeadersSize])
{
    put16(b + 0, h.bfType);
    put32(b + 2, h.bfSize);
    put16(b + 6, h.bfReserved1);
    put16(b + 8, h.bfReserved2);
    put32(b + 10, h.bfOffBits);
    put32(b + 14, h.biSize);
    put32(b + 18, uint32_t(h.biWidth));
    put32(b + 22, uint32_t(h.biHeight));
    put16(b + 26, h.biPlanes);
    put16(b + 28, h.biBitCount);
    put32(b + 30, h.biCompression);
    put32(b + 34, h.biSizeImage);
    put32(b + 38, uint32_t(h.biXPelsPerMeter));
    put32(b + 42, uint32_t(h.biYPelsPerMeter));
    put32(b + 46, h.biClrUsed);
    put32(b + 50, h.biClrImportant);
}

bool readBmpHeaders(FILE* in, BmpHeaders& headers)
{
    uint8_t bytes[bmpHeadersSize];
    // On a short read headers keeps its previous contents.
    if (fread(bytes, 1, sizeof bytes, in) != sizeof bytes)
        return false;
    decodeBmpHeaders(bytes, headers);
    return true;
}

bool writeBmpHeaders(FILE* out, const BmpHeaders& headers)
{
    uint8_t bytes[bmpHeadersSize];
    encodeBmpHeaders(headers, bytes);
    return fwrite(bytes, 1, sizeof bytes, out) == sizeof bytes;
}

BmpCheck checkBmpPicture(FILE* in, const BmpHeaders& headers, BmpGeometry& geometry)
{
    if (headers.biBitCount != 24)
        return BmpCheck::notTrueColour;
    int32_t w = headers.biWidth;
    int32_t h = headers.biHeight;
    // These limits also keep the int arithmetic below from overflowing, so they must come first.
    if (w < 1 || w > maxBmpSide || h < 1 || h > maxBmpSide || headers.bfOffBits < bmpHeadersSize)
        return BmpCheck::badLayout;
    geometry.width = w;
    geometry.height = h;
    // For w = 6 this is 21 & ~3 = 20, that is 18 bytes of pixels and 2 of padding; alignedWidth
    // becomes 8.
    geometry.rowBytes = ((w + 1) * 3) & ~3; // equals 3w rounded up to a multiple of 4
    geometry.alignedWidth = (w + 3) & ~3;

    // Computed in 64 bits because bfOffBits comes from the file and may be close to 4 GB by
    // itself.
    int64_t needed = int64_t(headers.bfOffBits) + int64_t(geometry.rowBytes) * h;
    if (fseeko(in, 0, SEEK_END) != 0)
        return BmpCheck::truncated;
    int64_t length = ftello(in);
    // A failed ftello gives -1, which is below any needed length and so counts as truncated.
    return length >= needed ? BmpCheck::ok : BmpCheck::truncated;
}

bool readBmpRows(FILE* in, const BmpHeaders& headers, const BmpGeometry& geometry,
    const std::function<void(int rowRead, const uint8_t* row)>& place)
{
    if (fseeko(in, off_t(headers.bfOffBits), SEEK_SET) != 0)
        return false;
    // One buffer serves all rows, so place must copy what it wants to keep before it returns.
    std::vector<uint8_t> row(size_t(geometry.rowBytes));
    for (int i = 0; i < geometry.height; i++) {
        if (fread(row.data(), 1, row.size(), in) != row.size())
            return false;
        place(i, row.data());
    }
    return true;
}
