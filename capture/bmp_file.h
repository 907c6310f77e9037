// Uncompressed 24-bit BMP files as the playback device writes them: the two headers, the stored
// row layout, and bounded reading of the pixel rows. Pure: stdio streams only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>

// The 14-byte file header and the 40-byte information header, little-endian on disk.
struct BmpHeaders {
    uint16_t bfType;
    uint32_t bfSize;
    uint16_t bfReserved1;
    uint16_t bfReserved2;
    uint32_t bfOffBits; // offset of the pixel data from the start of the file
    uint32_t biSize;
    int32_t biWidth;
    int32_t biHeight; // positive: rows stored bottom row first
    uint16_t biPlanes;
    uint16_t biBitCount;
    uint32_t biCompression;
    uint32_t biSizeImage;
    int32_t biXPelsPerMeter;
    int32_t biYPelsPerMeter;
    uint32_t biClrUsed;
    uint32_t biClrImportant;
};

constexpr int bmpFileHeaderSize = 14;
constexpr int bmpInfoHeaderSize = 40;
constexpr int bmpHeadersSize = bmpFileHeaderSize + bmpInfoHeaderSize;
// Largest side accepted: a merge doubles it and a JPEG side must stay below 65500.
constexpr int maxBmpSide = 16384;

// The layout of a 24-bit picture's pixels.
struct BmpGeometry {
    int width; // w, pixels
    int height; // h, rows
    int rowBytes; // stored row length: 3w rounded up to a multiple of 4
    int alignedWidth; // aw: w rounded up to a multiple of 4, pixels
};

void decodeBmpHeaders(const uint8_t bytes[bmpHeadersSize], BmpHeaders& headers);
void encodeBmpHeaders(const BmpHeaders& headers, uint8_t bytes[bmpHeadersSize]);
// Reads or writes both headers at the stream's current position; false on a short read or write.
bool readBmpHeaders(FILE* in, BmpHeaders& headers);
bool writeBmpHeaders(FILE* out, const BmpHeaders& headers);

enum class BmpCheck {
    ok,
    notTrueColour, // biBitCount is not 24
    badLayout, // a side outside 1..maxBmpSide, or the pixel data would overlap the headers
    truncated, // the file ends before the last row
};

// Checks a picture's headers against what can be processed and against the stream's length
// (every row must lie inside the file); on ok fills geometry. Leaves the stream position anywhere.
BmpCheck checkBmpPicture(FILE* in, const BmpHeaders& headers, BmpGeometry& geometry);

// Seeks to bfOffBits and reads the h stored rows; row i read (i from 0, bottom row first) is handed
// to place with its rowBytes bytes. False on a seek or short read; rows already placed stay placed.
bool readBmpRows(FILE* in, const BmpHeaders& headers, const BmpGeometry& geometry,
    const std::function<void(int rowRead, const uint8_t* row)>& place);
